// The new project room form: what it sends, and what happens to the documents chosen with it.
import { projectRoomRoute } from "@/app-layout/project-room-route";

export interface NewRoomInput {
  name: string;
  clientName: string;
  contractAmount: string;
  paymentDueDate: string;
  files: File[];
}

export interface NewRoomRequestBody {
  clientName: string | null;
  contractAmount: number | null;
  name: string;
  paymentDueDate: string | null;
  paymentStatus: "PENDING" | "NOT_RECORDED";
}

export interface NewRoomServices {
  createProjectRoom(body: NewRoomRequestBody): Promise<{ id: string }>;
  uploadRoomResource(roomId: string, file: File): Promise<unknown>;
  reviewContractDocuments(roomId: string): Promise<unknown>;
  announce(domain: "project-room" | "resource"): void;
  inShell: boolean;
}

export type NewRoomOutcome =
  | { kind: "created"; address: string; failedUploads: number }
  | { kind: "invalid"; messageKey: "room.new.errorNameRequired" }
  | { kind: "failed"; messageKey: "room.new.errorAuth" | "room.new.errorCreate" };

// Commas are thousands separators; anything that is not a finite number counts as no amount.
export function parseContractAmount(text: string): number | null {
  const plain = text.replace(/,/g, "").trim();
  if (!plain) return null;
  const value = Number(plain);
  return Number.isFinite(value) ? value : null;
}

// "Site_plan_v2.pdf" names a room "Site plan v2".
export function roomNameFromFile(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  return stem.replace(/_/g, " ").trim();
}

export function newRoomRequest(input: NewRoomInput): NewRoomRequestBody {
  const contractAmount = parseContractAmount(input.contractAmount);
  const paymentDueDate = input.paymentDueDate.trim() || null;
  return {
    clientName: input.clientName.trim() || null,
    contractAmount,
    name: input.name.trim(),
    paymentDueDate,
    paymentStatus: contractAmount !== null || paymentDueDate !== null ? "PENDING" : "NOT_RECORDED",
  };
}

const isUnauthorized = (error: unknown) => (error as { status?: unknown } | null)?.status === 401;

export async function submitNewRoom(services: NewRoomServices, input: NewRoomInput): Promise<NewRoomOutcome> {
  const body = newRoomRequest(input);
  if (!body.name) return { kind: "invalid", messageKey: "room.new.errorNameRequired" };
  let room: { id: string };
  try {
    room = await services.createProjectRoom(body);
  } catch (error) {
    return { kind: "failed", messageKey: isUnauthorized(error) ? "room.new.errorAuth" : "room.new.errorCreate" };
  }
  services.announce("project-room");
  if (input.files.length === 0) return { kind: "created", address: projectRoomRoute(room.id, "work", services.inShell), failedUploads: 0 };

  // All at once; the contract review runs on whatever arrived.
  const uploads = await Promise.allSettled(input.files.map((file) => services.uploadRoomResource(room.id, file)));
  const failedUploads = uploads.filter((result) => result.status === "rejected").length;
  if (failedUploads < uploads.length) await services.reviewContractDocuments(room.id).catch(() => {});
  services.announce("resource");
  return { kind: "created", address: projectRoomRoute(room.id, "resources", services.inShell), failedUploads };
}
