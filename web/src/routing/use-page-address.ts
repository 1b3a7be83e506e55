// The page's address as state: components that show it render again after every move.
import { useEffect, useState } from "preact/hooks";
import { currentPageAddress, subscribePageAddress, type PageAddress } from "./history";

export function usePageAddress(): PageAddress {
  const [address, setAddress] = useState(currentPageAddress);
  useEffect(() => {
    const follow = () =>
      setAddress((shown) => {
        const next = currentPageAddress();
        return shown.path === next.path && shown.search === next.search && shown.hash === next.hash && shown.visit === next.visit ? shown : next;
      });
    follow();
    const stop = subscribePageAddress(follow);
    window.addEventListener("hashchange", follow);
    return () => {
      stop();
      window.removeEventListener("hashchange", follow);
    };
  }, []);
  return address;
}
