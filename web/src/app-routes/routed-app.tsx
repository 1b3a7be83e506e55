// One document for the member pages and sign-in: the frame stays while the address moves, and
// the page under it is the one the address names, mounted afresh for every visit: every change of
// path or query but the page's own rewrite of its query (a page owns its state, polls and timers;
// the fragment is the page's own business).
import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { AppShell } from "@/app-layout/AppShell";
import { NotFoundView } from "@/app-layout/ErrorViews";
import { MemberPageHeading, PageProviders, RouteBoundary, isMemberPath, normalPath } from "@/app-layout/mount-page";
import { useI18n } from "@/i18n/i18n-provider";
import { followLinkClicks, setClientRoutes, settleLoadedAddress } from "@/routing/history";
import { usePageAddress } from "@/routing/use-page-address";
import { clientRouteFor, resolveClientAddress, type ClientRoute, type PageComponent } from "./client-routes";

const loadedPages = new Map<ClientRoute, PageComponent>();

function PageLoading({ path }: { path: string }) {
  const { t } = useI18n();
  return (
    <>
      {isMemberPath(path) && <MemberPageHeading path={path} />}
      <p class="page-status" role="status">
        {t("common.loading")}
      </p>
    </>
  );
}

function RoutedPage({ route, path }: { route: ClientRoute; path: string }) {
  const [page, setPage] = useState<PageComponent | null>(() => loadedPages.get(route) ?? null);
  const [failure, setFailure] = useState<unknown>(null);
  useEffect(() => {
    if (page) return undefined;
    let shown = true;
    route.load().then(
      (component) => {
        loadedPages.set(route, component);
        if (shown) setPage(() => component);
      },
      (error: unknown) => shown && setFailure(error ?? new Error("The page could not be loaded")),
    );
    return () => {
      shown = false;
    };
  }, [route, page]);
  // A page whose code can't be fetched shows the route error view like any other failure.
  if (failure) throw failure;
  if (!page) return <PageLoading path={path} />;
  const Page = page;
  return <Page />;
}

export function RoutedPages() {
  const address = usePageAddress();
  const path = normalPath(address.path);
  const route = clientRouteFor(path);
  const key = String(address.visit);
  // Only an address this document was loaded at can name no route (every move to one is a load).
  if (!route) return <NotFoundView />;
  const page = (
    <RouteBoundary key={key}>
      <RoutedPage route={route} path={path} />
    </RouteBoundary>
  );
  return isMemberPath(path) ? <AppShell>{page}</AppShell> : page;
}

export function mountRoutedApp(): void {
  setClientRoutes(resolveClientAddress);
  settleLoadedAddress();
  followLinkClicks(document);
  const root = document.getElementById("root");
  if (root)
    render(
      <PageProviders>
        <RoutedPages />
      </PageProviders>,
      root,
    );
}
