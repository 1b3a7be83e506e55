// The managed folders on this computer, inside the shell: their files found by a word in their
// name, path or text, and a preview of one file. Nothing is read without the folder consent.
import { useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import type { LocalAdapterResult } from "@/shell/bridge/adapters";
import type { LocalFileHit, ManagedFolder, ResourceServices } from "./resource-services";

type Consent = "checking" | "granted" | "missing";

function folderList(result: LocalAdapterResult): ManagedFolder[] {
  if (result.status !== "ready") return [];
  const data = result.data as { folders?: unknown } | unknown[] | null;
  const folders = Array.isArray(data) ? data : (data as { folders?: unknown } | null)?.folders;
  return Array.isArray(folders) ? (folders as ManagedFolder[]) : [];
}

function hitList(result: LocalAdapterResult): LocalFileHit[] {
  const data = result.status === "ready" ? (result.data as { items?: unknown } | unknown[] | null) : null;
  const items = Array.isArray(data) ? data : (data as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as LocalFileHit[]) : [];
}

// The shell marks the matched words of a line with square brackets.
export function markedParts(text: string): { text: string; marked: boolean }[] {
  const parts: { text: string; marked: boolean }[] = [];
  let last = 0;
  for (const match of text.matchAll(/\[([^\]]+)\]/g)) {
    if (match.index > last) parts.push({ text: text.slice(last, match.index), marked: false });
    parts.push({ text: match[1], marked: true });
    last = match.index + match[0].length;
  }
  if (last < text.length) parts.push({ text: text.slice(last), marked: false });
  return parts;
}

function failureOf(result: LocalAdapterResult): string | null {
  return result.status === "ready" ? null : result.message;
}

export function LocalFilesPanel({ services }: { services: ResourceServices }) {
  const { t } = useI18n();
  const [consent, setConsent] = useState<Consent>("checking");
  const [folders, setFolders] = useState<ManagedFolder[]>([]);
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<LocalFileHit[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [preview, setPreview] = useState<{ id: string; name: string; text: string } | null>(null);

  useEffect(() => {
    let live = true;
    services.folderConsent().then(
      (granted) => live && setConsent(granted ? "granted" : "missing"),
      () => live && setConsent("missing"),
    );
    services.listFolders(true).then(
      (result) => live && setFolders(folderList(result)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [services]);

  const granted = consent === "granted";
  const submit = async (event: Event) => {
    event.preventDefault();
    const text = query.trim();
    if (!text) return;
    setFailure(null);
    setPreview(null);
    const result = await services.searchLocalFiles(text, granted);
    setFailure(failureOf(result));
    setHits(hitList(result));
  };
  const showPreview = async (hit: LocalFileHit) => {
    const result = await services.previewLocalFile(hit.localFileId, granted);
    const data = result.status === "ready" ? (result.data as { previewText?: unknown; text?: unknown } | null) : null;
    const text = typeof data?.previewText === "string" ? data.previewText : typeof data?.text === "string" ? data.text : "";
    setFailure(failureOf(result));
    if (result.status === "ready") setPreview({ id: hit.localFileId, name: hit.name, text });
  };

  return (
    <section class="resources-local" aria-labelledby="resources-local-title">
      <h2 id="resources-local-title" class="resources-section-title">
        {t("resources.local.title")}
      </h2>
      {consent === "missing" && <p class="notice">{t("resources.local.consentMissing")}</p>}
      {folders.length > 0 && (
        <p class="resources-local-folders">
          {t("resources.local.folders", { count: folders.length })}{" "}
          {folders.map((folder) => (
            <span key={folder.localFolderId} class="resources-local-folder" title={folder.path}>
              {folder.name}
            </span>
          ))}
        </p>
      )}
      {granted && (
        <form class="resources-search-form" onSubmit={submit} role="search">
          <input
            type="search"
            class="input"
            aria-label={t("resources.local.searchLabel")}
            placeholder={t("resources.local.searchPlaceholder")}
            value={query}
            onInput={(event) => setQuery(event.currentTarget.value)}
          />
          <button type="submit" class="button">
            {t("resources.local.searchSubmit")}
          </button>
        </form>
      )}
      {failure && (
        <p class="notice is-warning" role="alert">
          {failure}
        </p>
      )}
      {hits && (
        <ul class="list resources-hits" aria-label={t("resources.local.results")}>
          {hits.length === 0 && <li class="resources-hit-empty">{t("resources.local.none")}</li>}
          {hits.map((hit) => (
            <li key={hit.localFileId} class="resources-hit">
              <button type="button" class="resources-item-title" aria-label={t("resources.local.previewNamed", { name: hit.name })} onClick={() => void showPreview(hit)}>
                {hit.name}
              </button>
              <span class="resources-hit-path">{hit.path}</span>
              {hit.matchedText && (
                <span class="resources-hit-snippet">
                  {markedParts(hit.matchedText).map((part, index) => (part.marked ? <mark key={index}>{part.text}</mark> : part.text))}
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
      {preview && (
        <figure class="resources-preview">
          <figcaption>{t("resources.local.previewOf", { name: preview.name })}</figcaption>
          <pre>{preview.text || t("resources.local.previewEmpty")}</pre>
        </figure>
      )}
    </section>
  );
}
