// What the AI inbox reads and changes, as one record of functions, and the load of one scope
// (a project room, or personal when roomId is null).
import { listItems } from "@/app-layout/plain-request";
import { isUnauthorized } from "@/app-layout/frame-services";
import { agentApi, projectRoomApi } from "@/service/families";
import { startRead } from "@/service/start-reads";
import type { FeedSources, Row } from "./inbox-feed";

export interface InboxServices {
  listRooms(): Promise<unknown>;
  listSuggestions(roomId: string | null, status: "DRAFT" | "HELD"): Promise<unknown>;
  listDailySummaries(): Promise<unknown>;
  listGeneratedDocuments(roomId: string | null): Promise<unknown>;
  listConfirmedRequirements(roomId: string): Promise<unknown>;
  listContractReferences(roomId: string): Promise<unknown>;
  listAiDocuments(roomId: string): Promise<unknown>;
  reviewSuggestion(id: string, action: ReviewAction): Promise<unknown>;
  approveDailySummary(id: string): Promise<unknown>;
  summarizeDay(summaryDate: string): Promise<unknown>;
  generateRequirements(roomId: string): Promise<unknown>;
  getJob(jobId: string): Promise<unknown>;
  listJobEvents(jobId: string): Promise<unknown>;
  getGeneratedDocument(id: string): Promise<unknown>;
  exportGeneratedDocument(id: string): Promise<unknown>;
  removeGeneratedDocument(id: string): Promise<unknown>;
}

export type ReviewAction = "APPROVE" | "HOLD" | "REJECT";

export function defaultInboxServices(): InboxServices {
  return {
    listRooms: () => startRead("page", "/api/project-rooms", projectRoomApi.list),
    listSuggestions: (roomId, status) => (roomId ? agentApi.listRoomSuggestions(roomId, { status }) : agentApi.listSuggestions({ status })),
    listDailySummaries: agentApi.listDailySummaries,
    listGeneratedDocuments: (roomId) => (roomId ? agentApi.listRoomGeneratedDocuments(roomId) : agentApi.listGeneratedDocuments()),
    listConfirmedRequirements: agentApi.listConfirmedRequirements,
    listContractReferences: agentApi.listContractReferences,
    listAiDocuments: agentApi.listAiDocuments,
    reviewSuggestion: (id, action) => agentApi.updateSuggestion(id, { action }),
    approveDailySummary: (id) => agentApi.updateDailySummary(id, { action: "APPROVE" }),
    summarizeDay: (summaryDate) => agentApi.summarizeDay({ summaryDate }),
    generateRequirements: (roomId) => agentApi.generateRequirements({ roomId }),
    getJob: agentApi.getJob,
    listJobEvents: agentApi.listJobEvents,
    getGeneratedDocument: agentApi.getGeneratedDocument,
    exportGeneratedDocument: (id) => agentApi.exportGeneratedDocument(id),
    removeGeneratedDocument: agentApi.removeGeneratedDocument,
  };
}

export interface InboxData extends FeedSources {
  rooms: Row[];
}

// Lists that may fail without failing the page: a failure reads as empty, unless it is a 401.
async function orEmpty(load: Promise<unknown>): Promise<Row[]> {
  try {
    return listItems<Row>(await load);
  } catch (error) {
    if (isUnauthorized(error)) throw error;
    return [];
  }
}

const none = Promise.resolve<Row[]>([]);

export async function loadInbox(services: InboxServices, roomId: string | null): Promise<InboxData> {
  const list = async (load: Promise<unknown>) => listItems<Row>(await load);
  const [rooms, drafts, held, dailySummaries, generatedDocuments, confirmedRequirements, contractReferences, aiDocuments] = await Promise.all([
    list(services.listRooms()),
    list(services.listSuggestions(roomId, "DRAFT")),
    orEmpty(services.listSuggestions(roomId, "HELD")),
    list(services.listDailySummaries()),
    list(services.listGeneratedDocuments(roomId)),
    roomId ? orEmpty(services.listConfirmedRequirements(roomId)) : none,
    roomId ? orEmpty(services.listContractReferences(roomId)) : none,
    roomId ? orEmpty(services.listAiDocuments(roomId)) : none,
  ]);
  // A suggestion counted in both lists shows once.
  const suggestions = [...new Map([...drafts, ...held].map((row) => [String(row.id), row])).values()];
  return { rooms, suggestions, dailySummaries, generatedDocuments, confirmedRequirements, contractReferences, aiDocuments };
}

// The job id of a started job, whatever the reply calls it.
export function jobIdOf(reply: unknown): string | null {
  const row = (reply ?? {}) as Row;
  const id = row.jobId ?? row.id ?? row.job?.id;
  return typeof id === "string" && id ? id : typeof id === "number" ? String(id) : null;
}
