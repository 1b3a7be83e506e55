// Every page's frame, from the outside in: the theme, the language, the shell gates, and for the
// member pages under "/app" the application frame; then the page.
import { render, type ComponentChildren } from "preact";
import { useErrorBoundary } from "preact/hooks";
import { PRODUCT_NAME } from "@/product";
import { I18nProvider, useI18n } from "@/i18n/i18n-provider";
import { stopTauriAuthenticatedSurfaces } from "@/launch/authenticated-surfaces";
import { TauriRuntimeGates } from "@/shell/bridge/gates";
import { ThemeProvider } from "@/theme/theme-provider";
import { AppShell } from "./AppShell";
import { NotFoundView, RouteErrorView, errorDigest } from "./ErrorViews";
import { memberPageTitleKey } from "./member-pages";
import "@/ui/base.css";
import "./error-views.css";

export const OLD_AGENT_PATH = "/app/agent-suggestions";

export function isMemberPath(path: string): boolean {
  return path === "/app" || path.startsWith("/app/");
}

export function normalPath(path: string): string {
  return path.length > 1 ? path.replace(/\/+$/, "") : path;
}

// A failure inside a page shows the route error view; the frame around it stays.
export function RouteBoundary({ children }: { children?: ComponentChildren }) {
  const [error, reset] = useErrorBoundary((caught: unknown) => console.error("App route error", caught));
  if (error) return <RouteErrorView digest={errorDigest(error)} onRetry={reset} />;
  return <>{children}</>;
}

// A failure of the frame itself shows the global error view.
function GlobalBoundary({ children }: { children?: ComponentChildren }) {
  const [error, reset] = useErrorBoundary((caught: unknown) => console.error("App global error", caught));
  if (error) return <RouteErrorView digest={errorDigest(error)} onRetry={reset} />;
  return <>{children}</>;
}

export function MemberPageHeading({ path }: { path: string }) {
  const { t } = useI18n();
  return <h1 class="page-title">{t(memberPageTitleKey(path))}</h1>;
}

function defaultContent(path: string): ComponentChildren {
  if (path === "/_not-found") return <NotFoundView />;
  if (path === "/_global-error") return <RouteErrorView onRetry={() => window.location.reload()} />;
  if (isMemberPath(path)) return <MemberPageHeading path={path} />;
  return (
    <main class="teroa-page">
      <h1>{PRODUCT_NAME}</h1>
    </main>
  );
}

// What every page sits in, whichever page it shows.
export function PageProviders({ children }: { children?: ComponentChildren }) {
  return (
    <GlobalBoundary>
      <ThemeProvider>
        <I18nProvider>
          <TauriRuntimeGates stopSurfaces={stopTauriAuthenticatedSurfaces} />
          {children}
        </I18nProvider>
      </ThemeProvider>
    </GlobalBoundary>
  );
}

export function PageFrame({ path, children }: { path: string; children?: ComponentChildren }) {
  const page = <RouteBoundary>{children ?? defaultContent(path)}</RouteBoundary>;
  return <PageProviders>{isMemberPath(path) ? <AppShell>{page}</AppShell> : page}</PageProviders>;
}

// Every page renders into the #root element of its index.html.
export function mountPage(content?: ComponentChildren): void {
  const path = normalPath(window.location.pathname);
  const root = document.getElementById("root");
  if (root) render(<PageFrame path={path}>{content}</PageFrame>, root);
}
