// File events from the managed folders on this computer.
import { post } from "./request-helpers";

export const managedFolderApi = {
  syncEvents: (input: Record<string, unknown>) => post("/api/local-file-events/sync", input),
};
