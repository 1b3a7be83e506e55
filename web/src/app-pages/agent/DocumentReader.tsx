// A generated document in a reader: its text, its export as a file, and its deletion.
import { useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import type { InboxServices } from "./inbox-data";

type Doc = { title?: string; content?: string; body?: string; markdown?: string };

export function DocumentReader({
  documentId,
  services,
  onClose,
  onDeleted,
}: {
  documentId: string;
  services: InboxServices;
  onClose(): void;
  onDeleted(): void;
}) {
  const { t } = useI18n();
  const [doc, setDoc] = useState<Doc | null | "failed">(null);
  const [armed, setArmed] = useState(false);
  const [failed, setFailed] = useState(false);
  const closeButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    closeButton.current?.focus();
    services.getGeneratedDocument(documentId).then(
      (value) => setDoc((value ?? {}) as Doc),
      () => setDoc("failed"),
    );
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [documentId]);

  const exportFile = async () => {
    setFailed(false);
    try {
      const file = (await services.exportGeneratedDocument(documentId)) as { blob: Blob; fileName: string };
      const url = URL.createObjectURL(file.blob);
      const link = document.createElement("a");
      link.href = url;
      link.download = file.fileName;
      link.click();
      setTimeout(() => URL.revokeObjectURL(url), 0);
    } catch {
      setFailed(true);
    }
  };

  const remove = async () => {
    if (!armed) return setArmed(true);
    setFailed(false);
    try {
      await services.removeGeneratedDocument(documentId);
      onDeleted();
    } catch {
      setFailed(true);
      setArmed(false);
    }
  };

  const loaded = doc && doc !== "failed" ? doc : null;
  const title = loaded?.title?.trim() || t("agent.page.untitled");
  return (
    <div class="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div class="dialog agent-reader" role="dialog" aria-modal="true" aria-labelledby="agent-reader-title">
        <header class="agent-reader-head">
          <h2 id="agent-reader-title">{loaded ? title : t("agent.document.title")}</h2>
          <button ref={closeButton} type="button" class="button is-quiet" onClick={onClose}>
            {t("common.close")}
          </button>
        </header>
        {doc === null ? <p role="status">{t("common.loading")}</p> : null}
        {doc === "failed" ? <p role="alert">{t("agent.document.loadFailed")}</p> : null}
        {loaded ? <div class="agent-reader-text">{loaded.content ?? loaded.markdown ?? loaded.body ?? ""}</div> : null}
        {failed ? <p role="alert">{t("agent.document.actionFailed")}</p> : null}
        <footer class="agent-reader-actions">
          <button type="button" class="button" onClick={() => void exportFile()}>
            {t("agent.document.export")}
          </button>
          <button type="button" class="button" onClick={() => void remove()}>
            {t(armed ? "agent.document.confirmDelete" : "agent.document.delete")}
          </button>
        </footer>
      </div>
    </div>
  );
}
