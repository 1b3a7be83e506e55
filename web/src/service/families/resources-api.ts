// Files kept by the service: personal and room resources, their versions and comments, and the file
// download that comes outside the envelope.
import { getApiBaseUrl } from "@/config/build-settings";
import { getAuthAccessToken } from "@/session/session-store";
import { buildQuery } from "../query";
import { del, get, patch, post, segment, type PageInput } from "./request-helpers";

const resource = (resourceId: string) => `/api/resources/${segment(resourceId)}`;

export const resourcesApi = {
  listPersonal: () => get(`/api/resources${buildQuery({ scope: "personal" })}`),
  listPersonalPage: (input: PageInput = {}) => get(`/api/resources${buildQuery({ scope: "personal", page: input.page ?? 0, size: input.size ?? 100 })}`),
  listRoom: (roomId: string) => get(`/api/project-rooms/${segment(roomId)}/resources`),
  listRoomPage: (roomId: string, input: PageInput = {}) =>
    get(`/api/project-rooms/${segment(roomId)}/resources${buildQuery({ page: input.page ?? 0, size: input.size ?? 100 })}`),
  upload: (form: FormData) => post("/api/resources", form),
  get: (resourceId: string) => get(resource(resourceId)),
  update: (resourceId: string, input: Record<string, unknown>) => patch(resource(resourceId), input),
  remove: (resourceId: string) => del(resource(resourceId)),
  getDownloadUrl: (resourceId: string) => get(`${resource(resourceId)}/download-url`),
  getSummary: (resourceId: string) => get(`${resource(resourceId)}/summary`),
  getAiDocument: (resourceId: string) => get(`${resource(resourceId)}/ai-document`),
  listRelated: (resourceId: string) => get(`${resource(resourceId)}/related`),
  listVersions: (resourceId: string) => get(`${resource(resourceId)}/versions`),
  addVersion: (resourceId: string, form: FormData) => post(`${resource(resourceId)}/versions`, form),
  listComments: (resourceId: string) => get(`${resource(resourceId)}/comments`),
  addComment: (resourceId: string, input: Record<string, unknown>) => post(`${resource(resourceId)}/comments`, input),
  updateComment: (commentId: string, input: Record<string, unknown>) => patch(`/api/resource-comments/${segment(commentId)}`, input),
  removeComment: (commentId: string) => del(`/api/resource-comments/${segment(commentId)}`),
  // The stored file itself is not wrapped in the envelope.
  async downloadFile(resourceId: string): Promise<Blob> {
    const token = getAuthAccessToken();
    const response = await fetch(`${getApiBaseUrl()}${resource(resourceId)}/file`, {
      credentials: "include",
      headers: token ? { Authorization: `Bearer ${token}` } : {},
    });
    if (!response.ok) throw new Error(`download failed: ${response.status}`);
    return response.blob();
  },
};
