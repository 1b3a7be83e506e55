// Analyses of files in the managed folders on this computer.
import { post } from "./request-helpers";

export const localFileAnalysisApi = {
  submit: (input: Record<string, unknown>) => post("/api/local-file-analyses", input),
};
