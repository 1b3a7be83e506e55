// A resource's versions, with a new version uploaded in place, and its comments, each of which
// can be edited or deleted.
import { useCallback, useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import type { ResourceComment, ResourceServices, ResourceVersion } from "./resource-services";

const commentText = (comment: ResourceComment) => comment.body ?? comment.content ?? "";

export function ResourceHistory({ services, resourceId, onChanged }: { services: ResourceServices; resourceId: string; onChanged(): void }) {
  const { t } = useI18n();
  const [versions, setVersions] = useState<ResourceVersion[]>([]);
  const [comments, setComments] = useState<ResourceComment[]>([]);
  const [draft, setDraft] = useState("");
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  const load = useCallback(() => {
    services.listVersions(resourceId).then(setVersions, () => {});
    services.listComments(resourceId).then(setComments, () => {});
  }, [services, resourceId]);
  useEffect(load, [load]);

  const attempt = async (work: () => Promise<unknown>) => {
    setFailure(null);
    try {
      await work();
      load();
      return true;
    } catch (error) {
      const message = error instanceof Error ? error.message.trim() : "";
      setFailure(message && message !== "Failed to fetch" ? message : t("resources.detail.saveFailed"));
      return false;
    }
  };

  return (
    <div class="resources-history">
      <section aria-labelledby="resources-versions-title">
        <h3 id="resources-versions-title" class="resources-subtitle">
          {t("resources.versions.title")}
        </h3>
        <ul class="list resources-small-list">
          {versions.map((version, index) => (
            <li key={version.id}>
              {t("resources.versions.entry", { number: version.versionNo ?? versions.length - index })} {version.fileName ?? ""}
            </li>
          ))}
        </ul>
        <label class="button">
          {t("resources.versions.upload")}
          <input
            type="file"
            class="visually-hidden"
            onChange={(event) => {
              const input = event.currentTarget;
              const file = input.files?.[0];
              if (file)
                void attempt(() => services.addVersion(resourceId, file)).then((ok) => {
                  input.value = "";
                  if (ok) onChanged();
                });
            }}
          />
        </label>
      </section>
      <section aria-labelledby="resources-comments-title">
        <h3 id="resources-comments-title" class="resources-subtitle">
          {t("resources.comments.title")}
        </h3>
        <ul class="list resources-small-list">
          {comments.map((comment) =>
            editing?.id === comment.id ? (
              <li key={comment.id}>
                <form
                  class="resources-rename"
                  onSubmit={(event) => {
                    event.preventDefault();
                    const text = editing.text.trim();
                    if (text) void attempt(() => services.updateComment(comment.id, text)).then((ok) => ok && setEditing(null));
                  }}
                >
                  <input class="input" aria-label={t("resources.comments.editLabel")} value={editing.text} onInput={(event) => setEditing({ id: comment.id, text: event.currentTarget.value })} />
                  <button type="submit" class="button">
                    {t("resources.comments.save")}
                  </button>
                </form>
              </li>
            ) : (
              <li key={comment.id} class="resources-comment">
                <span>
                  {comment.authorName ? <strong>{comment.authorName} </strong> : null}
                  {commentText(comment)}
                </span>
                <button type="button" class="button is-quiet" aria-label={t("resources.comments.editOf", { text: commentText(comment) })} onClick={() => setEditing({ id: comment.id, text: commentText(comment) })}>
                  {t("resources.comments.edit")}
                </button>
                <button type="button" class="button is-quiet" aria-label={t("resources.comments.deleteOf", { text: commentText(comment) })} onClick={() => void attempt(() => services.removeComment(comment.id))}>
                  {t("resources.comments.delete")}
                </button>
              </li>
            ),
          )}
        </ul>
        <form
          class="resources-rename"
          onSubmit={(event) => {
            event.preventDefault();
            const text = draft.trim();
            if (text) void attempt(() => services.addComment(resourceId, text)).then((ok) => ok && setDraft(""));
          }}
        >
          <input class="input" aria-label={t("resources.comments.newLabel")} placeholder={t("resources.comments.placeholder")} value={draft} onInput={(event) => setDraft(event.currentTarget.value)} />
          <button type="submit" class="button">
            {t("resources.comments.add")}
          </button>
        </form>
      </section>
      {failure && (
        <p class="notice is-warning" role="alert">
          {failure}
        </p>
      )}
    </div>
  );
}
