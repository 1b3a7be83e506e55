// Creating a project room from the room switcher, with its contract documents.
import type { ContractDocumentType, FrameRoom, FrameServices } from "./frame-services";

export const CONTRACT_FILE_TYPES = ".pdf,.txt,.md,.doc,.docx";

export function contractDocumentType(fileName: string): ContractDocumentType {
  const name = fileName.toLowerCase();
  return name.includes("requirement") || name.includes("요구") || name.includes("요건") ? "REQUIREMENT" : "CONTRACT";
}

export interface NewRoomForm {
  name: string;
  clientName: string;
  files: File[];
}

export type NewRoomResult = { ok: true; room: FrameRoom; failedUploads: number } | { ok: false; error: unknown };

// The room is created first; each file then goes up in turn, and a failed upload is skipped so
// that the others still land.
export async function createRoomWithDocuments(
  services: Pick<FrameServices, "createProjectRoom" | "uploadContractDocument">,
  form: NewRoomForm,
): Promise<NewRoomResult> {
  const name = form.name.trim();
  const clientName = form.clientName.trim();
  let room: FrameRoom;
  try {
    room = await services.createProjectRoom({ clientName: clientName || null, name, paymentStatus: "NOT_RECORDED" });
  } catch (error) {
    return { ok: false, error };
  }
  let failedUploads = 0;
  for (const file of form.files) {
    try {
      await services.uploadContractDocument(room.id, file, contractDocumentType(file.name));
    } catch {
      failedUploads += 1;
    }
  }
  return { ok: true, room: { ...room, name: room.name ?? name }, failedUploads };
}
