// The new project room page: the room's name, client and payment terms, and its first documents.
import { useRef, useState } from "preact/hooks";
import { serviceRequest } from "@/app-layout/plain-request";
import { useI18n } from "@/i18n/i18n-provider";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { roomNameFromFile, submitNewRoom, type NewRoomServices } from "./new-room";
import "./new-room.css";
import { navigate as navigateTo } from "@/routing/history";

const SOURCE = "project-room-new";

export function defaultNewRoomServices(): NewRoomServices {
  return {
    createProjectRoom: (body) => serviceRequest("POST", "/api/project-rooms", body),
    uploadRoomResource: (roomId, file) => {
      const form = new FormData();
      form.set("title", file.name);
      form.set("kind", "FILE");
      form.set("visibility", "ROOM_SHARED");
      form.set("roomId", roomId);
      form.set("file", file);
      return serviceRequest("POST", "/api/resources", form);
    },
    reviewContractDocuments: (roomId) => serviceRequest("POST", "/api/ai/review-contract-documents", { roomId }),
    announce: (domain) => notifyDataChanged(domain, { source: SOURCE }),
    inShell: isTauriRuntime(),
  };
}

export function NewRoomPage({
  services = defaultNewRoomServices(),
  navigate = (address: string) => navigateTo(address),
}: {
  services?: NewRoomServices;
  navigate?: (address: string) => void;
}) {
  const { t } = useI18n();
  const [name, setName] = useState("");
  const [clientName, setClientName] = useState("");
  const [contractAmount, setContractAmount] = useState("");
  const [paymentDueDate, setPaymentDueDate] = useState("");
  const [files, setFiles] = useState<File[]>([]);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<{ key: string; values?: Record<string, number> } | null>(null);
  const nameInput = useRef<HTMLInputElement>(null);

  const chooseFiles = (chosen: File[]) => {
    setFiles(chosen);
    if (!name.trim() && chosen.length > 0) setName(roomNameFromFile(chosen[0].name));
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    setBusy(true);
    setNotice(null);
    const outcome = await submitNewRoom(services, { name, clientName, contractAmount, paymentDueDate, files });
    setBusy(false);
    if (outcome.kind !== "created") {
      // The form keeps what was typed.
      setNotice({ key: outcome.messageKey });
      if (outcome.kind === "invalid") nameInput.current?.focus();
      return;
    }
    if (outcome.failedUploads > 0) setNotice({ key: "room.new.errorPartialUpload", values: { count: outcome.failedUploads } });
    navigate(outcome.address);
  };

  return (
    <section class="new-room" aria-labelledby="new-room-title">
      <h1 id="new-room-title" class="page-title">
        {t("room.new.title")}
      </h1>
      <form class="new-room-form" onSubmit={submit} noValidate>
        <label class="field">
          {t("room.new.name")}
          <input
            ref={nameInput}
            class="input"
            required
            value={name}
            aria-invalid={notice?.key === "room.new.errorNameRequired"}
            onInput={(event) => setName((event.target as HTMLInputElement).value)}
          />
        </label>
        <label class="field">
          {t("room.new.clientName")}
          <input class="input" value={clientName} onInput={(event) => setClientName((event.target as HTMLInputElement).value)} />
        </label>
        <div class="new-room-row">
          <label class="field">
            {t("room.new.contractAmount")}
            <input
              class="input"
              inputMode="numeric"
              value={contractAmount}
              onInput={(event) => setContractAmount((event.target as HTMLInputElement).value.replace(/[^\d,]/g, ""))}
            />
          </label>
          <label class="field">
            {t("room.new.paymentDueDate")}
            <input class="input" type="date" value={paymentDueDate} onInput={(event) => setPaymentDueDate((event.target as HTMLInputElement).value)} />
          </label>
        </div>
        <label class="field">
          {t("room.new.files")}
          <input type="file" multiple onChange={(event) => chooseFiles(Array.from((event.target as HTMLInputElement).files ?? []))} />
        </label>
        {files.length > 0 && <p class="new-room-hint">{t("room.new.filesChosen", { count: files.length })}</p>}
        {notice && (
          <p class="notice is-warning" role="alert">
            {t(notice.key, notice.values)}
          </p>
        )}
        <div class="new-room-actions">
          <a class="button" href="/app/project-rooms">
            {t("common.cancel")}
          </a>
          <button type="submit" class="button is-primary" disabled={busy}>
            {t(busy ? "room.new.creating" : "room.new.submit")}
          </button>
        </div>
      </form>
    </section>
  );
}
