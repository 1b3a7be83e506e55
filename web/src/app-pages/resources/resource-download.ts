// Where a resource's download opens. A bare path is the service's own address, so it joins the
// service base as it is (the base may carry a path of its own); everything else keeps the widget's
// rule: only http, https and blob addresses, or relative ones, are ever opened.
import { resolveDownloadUrl } from "@/widget/data/row-actions";

export { EMPTY_DOWNLOAD_URL } from "@/widget/data/row-actions";

const barePath = /^\/(?!\/)/;

export function resourceDownloadAddress(answer: unknown, serviceBaseUrl: string): string {
  const record = (answer && typeof answer === "object" ? answer : {}) as { downloadUrl?: unknown; url?: unknown };
  const given = typeof record.downloadUrl === "string" && record.downloadUrl.trim() ? record.downloadUrl : record.url;
  const address = typeof given === "string" ? given.trim() : "";
  if (barePath.test(address)) return resolveDownloadUrl({ downloadUrl: serviceBaseUrl.replace(/\/+$/, "") + address }, serviceBaseUrl);
  return resolveDownloadUrl(answer, serviceBaseUrl);
}

export interface DownloadOpeners {
  inShell: boolean;
  serviceBaseUrl: string;
  getDownloadUrl(resourceId: string): Promise<unknown>;
  openExternalUrl(url: string): Promise<unknown>;
  openInBrowserTab(url: string): void;
}

// Inside the shell the system opens the address; in a browser a new tab does.
export async function openResourceDownload(openers: DownloadOpeners, resourceId: string): Promise<string> {
  const url = resourceDownloadAddress(await openers.getDownloadUrl(resourceId), openers.serviceBaseUrl);
  if (openers.inShell) await openers.openExternalUrl(url);
  else openers.openInBrowserTab(url);
  return url;
}
