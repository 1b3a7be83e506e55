// The one download outside the envelope: a generated document as a file.
import { getApiBaseUrl } from "@/config/build-settings";
import { getAuthAccessToken } from "@/session/session-store";

export interface DownloadedFile {
  blob: Blob;
  fileName: string;
  contentType: string;
}

export function fileNameFromContentDisposition(header: string | null, fallback: string): string {
  const encoded = /filename\*=UTF-8''([^;]+)/i.exec(header ?? "")?.[1];
  if (!encoded) return fallback;
  try {
    return decodeURIComponent(encoded.trim());
  } catch {
    return fallback;
  }
}

export async function exportGeneratedDocument(documentId: string): Promise<DownloadedFile> {
  const token = getAuthAccessToken();
  const response = await fetch(`${getApiBaseUrl()}/api/generated-documents/${encodeURIComponent(documentId)}/export`, {
    credentials: "include",
    headers: token ? { Authorization: `Bearer ${token}` } : {},
  });
  if (!response.ok) throw new Error(`Generated document export failed with status ${response.status}`);
  return {
    blob: await response.blob(),
    fileName: fileNameFromContentDisposition(response.headers.get("Content-Disposition"), "generated-document.md"),
    contentType: response.headers.get("Content-Type") || "text/markdown;charset=UTF-8",
  };
}
