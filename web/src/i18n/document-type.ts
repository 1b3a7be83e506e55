// The name a person reads for a generated document's type. A type the pages do not know reads as a
// generated draft, never as the service's code.
const KNOWN_TYPES = new Set(["MEETING_NOTES", "RESOURCE_SUMMARY", "SUMMARY", "REQUIREMENT", "CONTRACT", "DOCUMENT_DRAFT", "WBS"]);

export function documentTypeKey(type: unknown): string {
  const code = typeof type === "string" ? type.trim().toUpperCase() : "";
  return KNOWN_TYPES.has(code) ? `resources.documentType.${code}` : "widget.agent.generatedDraft";
}
