// The assistant: analysis and generation jobs, their progress, suggestions, room knowledge, daily
// summaries and generated documents.
import { exportGeneratedDocument } from "../document-export";
import { buildQuery } from "../query";
import { del, get, patch, post, segment } from "./request-helpers";

export interface SuggestionFilter {
  status?: string;
  suggestionType?: string;
}

const room = (roomId: string) => `/api/project-rooms/${segment(roomId)}`;
const filterQuery = (filter: SuggestionFilter) => buildQuery({ status: filter.status, suggestionType: filter.suggestionType });
const generate = (name: string) => (input: Record<string, unknown>) => post(`/api/ai/${name}`, input);

export const agentApi = {
  analyzeResource: (input: { resourceId: string; idempotencyKey: string }) =>
    post("/api/ai/analyze-resource", { resourceId: input.resourceId }, { headers: { "Idempotency-Key": input.idempotencyKey } }),
  generateRequirements: generate("generate-requirements"),
  generateTasks: generate("generate-tasks"),
  generateWbs: generate("generate-wbs"),
  generateQuestions: generate("generate-questions"),
  reviewContractDocuments: generate("review-contract-documents"),
  searchResource: generate("search-resource"),
  draftDocument: generate("draft-document"),
  summarizeDay: generate("summarize-day"),

  getJob: (jobId: string) => get(`/api/agent-jobs/${segment(jobId)}`),
  listJobEvents: (jobId: string) => get(`/api/agent-jobs/${segment(jobId)}/events`),

  listSuggestions: (filter: SuggestionFilter = {}) => get(`/api/agent/suggestions${filterQuery(filter)}`),
  updateSuggestion: (suggestionId: string, input: Record<string, unknown>) => patch(`/api/agent/suggestions/${segment(suggestionId)}`, input),
  listRoomSuggestions: (roomId: string, filter: SuggestionFilter = {}) => get(`${room(roomId)}/agent/suggestions${filterQuery(filter)}`),
  listConfirmationItems: (roomId: string, filter: SuggestionFilter = {}) => get(`${room(roomId)}/agent/confirmation-items${filterQuery(filter)}`),
  listConfirmedRequirements: (roomId: string) => get(`${room(roomId)}/agent/confirmed-requirements`),
  listContractReferences: (roomId: string) => get(`${room(roomId)}/agent/contract-references`),
  // A command is sent once per chat message: its clientMessageId keys the service's replay guard.
  sendCommand: (roomId: string, input: { clientMessageId: string } & Record<string, unknown>) => {
    const { clientMessageId, ...body } = input;
    return post(`${room(roomId)}/agent/commands`, body, { headers: { "Idempotency-Key": clientMessageId } });
  },
  listMemorySummaries: (roomId: string) => get(`${room(roomId)}/memory-summaries`),
  createMemorySummary: (roomId: string, input: Record<string, unknown>) => post(`${room(roomId)}/memory-summaries`, input),
  listAiDocuments: (roomId: string) => get(`${room(roomId)}/ai-documents`),

  listDailySummaries: () => get("/api/daily-summaries"),
  updateDailySummary: (summaryId: string, input: Record<string, unknown>) => patch(`/api/daily-summaries/${segment(summaryId)}`, input),

  listGeneratedDocuments: () => get("/api/generated-documents"),
  getGeneratedDocument: (documentId: string) => get(`/api/generated-documents/${segment(documentId)}`),
  removeGeneratedDocument: (documentId: string) => del(`/api/generated-documents/${segment(documentId)}`),
  exportGeneratedDocument,
  listRoomGeneratedDocuments: (roomId: string) => get(`${room(roomId)}/generated-documents`),
};
