// Whether a notification is worth showing, and its title and body in the user's language. Notices
// of assistant jobs often carry raw job data (key = value pairs, JSON, job ids); what the user sees
// is a fixed title per job type and, where one can be found, the resource it was about.
export interface NotificationRecord {
  id?: unknown;
  sourceType?: string | null;
  sourceId?: string | null;
  title?: string | null;
  body?: string | null;
  status?: string | null;
  createdAt?: string | null;
  readAt?: string | null;
  jobType?: string | null;
  resourceTitle?: string | null;
}

export type Translate = (key: string, values?: Record<string, string | number>) => string;

export interface NotificationContent {
  title: string;
  body: string | null;
}

type JobType =
  | "ANALYZE_RESOURCE"
  | "GENERATE_WBS"
  | "GENERATE_TASKS"
  | "GENERATE_REQUIREMENTS"
  | "REVIEW_CONTRACT_DOCUMENTS"
  | "GENERATE_QUESTIONS"
  | "DAILY_SUMMARY"
  | "DOCUMENT_DRAFT";

const DONE_TITLE: Record<JobType, string> = {
  ANALYZE_RESOURCE: "notification.job.analyzeResource",
  GENERATE_WBS: "notification.job.generateWbs",
  GENERATE_TASKS: "notification.job.generateTasks",
  GENERATE_REQUIREMENTS: "notification.job.generateRequirements",
  REVIEW_CONTRACT_DOCUMENTS: "notification.job.reviewContract",
  GENERATE_QUESTIONS: "notification.job.generateQuestions",
  DAILY_SUMMARY: "notification.job.dailySummary",
  DOCUMENT_DRAFT: "notification.job.documentDraft",
};

const isJobType = (value: unknown): value is JobType => typeof value === "string" && value in DONE_TITLE;

function titleKey(jobType: JobType | null, failed: boolean): string {
  if (failed) return jobType === "ANALYZE_RESOURCE" ? "notification.job.analyzeResourceFailed" : "notification.job.failedTitle";
  return jobType ? DONE_TITLE[jobType] : "notification.job.doneTitle";
}

// A phrase whose blanks may be any run of white space, or none.
const phrase = (text: string) => text.split(" ").map((word) => word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("\\s*");
const anyOf = (phrases: string[], flags = "i") => new RegExp(phrases.map(phrase).join("|"), flags);

const JOB_MARKER = /\bjob(?:type|id)\s*[:=]|agent-job-[a-z0-9-]+|\bmessage\s*["']?\s*[:=]\s*["']?\s*AI\s*작업/i;
const FAILURE_WORD = /실패|오류|에러|fail|error|exception|失敗|エラー/i;
const COMPLETION = new RegExp(
  [
    "작업\\s*(?:실행\\s*)?이\\s*(?:실행\\s*)?(?:완료|실패)",
    "AI\\s*작업",
    "\\bai\\s*(?:job|task)\\s*(?:completed|finished|failed)",
    "agent\\s*job\\s*execution\\s*(?:completed|failed)",
    "作業が(?:完了|失敗)",
    "ジョブ.*(?:完了|失敗)",
    "agent-job-",
    "\\bjob(?:type|id)\\s*[:=]",
    "\\b(?:success|message|code)\\s*[\"']?\\s*[:=]",
  ].join("|"),
  "i",
);

const JOB_KEYWORDS: [JobType, RegExp][] = [
  ["ANALYZE_RESOURCE", anyOf(["자료 분석", "material analysis", "resource analysis", "analyze resource", "analyse resource", "資料分析"])],
  ["GENERATE_WBS", /\bWBS\b/i],
  ["GENERATE_TASKS", /할\s*일|\btasks?\s*(?:candidates?|generated|ready|created|suggest(?:ed|ions?))|タスク/i],
  ["GENERATE_REQUIREMENTS", /요구\s*사항|\brequirements?\b|要件/i],
  ["REVIEW_CONTRACT_DOCUMENTS", /문서\s*검토|계약서?\s*검토|contract\s*review|document\s*review|契約|文書\s*レビュー/i],
  ["GENERATE_QUESTIONS", /질문|\bquestions?\b|質問/i],
  ["DAILY_SUMMARY", anyOf(["하루 정리", "daily summary", "一日のまとめ"])],
  ["DOCUMENT_DRAFT", anyOf(["문서 초안", "document draft", "draft document", "文書の下書き"])],
];

const FILE_NAME = /[^\s/\\:;,"'`()[\]{}<>|=]+\.(?:pdf|docx?|xlsx?|pptx?|txt|md|csv|hwpx?|png|jpe?g|gif|webp|zip)(?![A-Za-z0-9])/i;
const firstFileName = (text: string) => FILE_NAME.exec(text)?.[0] ?? null;
const isFileName = (text: string) => new RegExp(`^${FILE_NAME.source}$`, "i").test(text.trim());

const VALUE_KEYS = new Set(["summary", "description", "content", "detail", "body", "text", "raw", "sourceText", "analysisSummary", "title", "name", "label", "question", "todoTitle", "taskTitle", "action", "requirement", "value"]);
const CONTAINER_KEYS = ["data", "payload", "payloadJson", "result", "results", "items", "candidates", "suggestions", "extracted", "extractedFields", "fields", "checklist", "risks", "requirements", "questions", "tasks", "todos"];
const CONTAINER_KEY_SET = new Set(CONTAINER_KEYS);
const RESOURCE_NAME_KEYS = ["resourceTitle", "resourceName", "filename", "fileName", "originalName"];
const LABEL_KEYS = ["label", "name", "title"];
const LABEL_LIKE_KEYS = ["label", "name", "field", "fieldName", "title"];

export function isStructuredText(text: string): boolean {
  const trimmed = text.trim();
  if (/^[{[]/.test(trimmed) && /[:=]/.test(trimmed)) return true;
  return /(?:^|[{,])\s*["']?(?:success|code|message|data|payload|result|items)["']?\s*[:=]/i.test(trimmed);
}

const SEPARATORS = /^[\s"'`,;:=|{}[\]()]+|[\s"'`,;:=|{}[\]()]+$/g;
const trimSeparators = (text: string) => text.replace(SEPARATORS, "");

export function cleanCandidate(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value
    .trim()
    .replace(/^["'`“”‘’]+|["'`“”‘’]+$/g, "")
    .replace(/\s+/g, " ")
    .replace(/^[\s\p{P}]+|[\s\p{P}]+$/gu, "");
  if (text.length < 2 || COMPLETION.test(text) || /[{}[\]]/.test(text) || /["'`]\s*:/.test(text)) return null;
  if (/^[0-9a-f-]{16,}$/i.test(text)) return null;
  // An identifier; a file name of the same characters is what the user wants to read.
  if (text.length > 12 && /^[A-Za-z0-9_.:-]+$/.test(text) && !isFileName(text)) return null;
  return text;
}

const cut = (text: string) => (text.length > 150 ? `${text.slice(0, 147)}...` : text);

function resourceNameFromText(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = trimSeparators(firstFileName(value) ?? value);
  if (!text || COMPLETION.test(text) || isStructuredText(text)) return null;
  return cleanCandidate(cut(text));
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text.trim());
  } catch {
    return undefined;
  }
}

function searchResourceName(node: unknown): string | null {
  if (Array.isArray(node)) {
    for (const item of node) {
      const found = searchResourceName(item);
      if (found) return found;
    }
    return null;
  }
  if (!node || typeof node !== "object") return null;
  const record = node as Record<string, unknown>;
  for (const key of RESOURCE_NAME_KEYS) {
    const found = resourceNameFromText(record[key]);
    if (found) return found;
  }
  for (const key of LABEL_KEYS) {
    const value = record[key];
    if (typeof value === "string" && firstFileName(value)) {
      const found = resourceNameFromText(value);
      if (found) return found;
    }
  }
  for (const key of CONTAINER_KEYS) {
    let value = record[key];
    if (typeof value === "string") value = parseJson(value);
    const found = searchResourceName(value);
    if (found) return found;
  }
  return null;
}

const PAIR_VALUE = String.raw`\s*["']?\s*[:=]\s*["']?([^,"'}\n]+)`;

function resourceNameFromRaw(raw: string): string | null {
  if (!raw) return null;
  if (isStructuredText(raw)) {
    const parsed = parseJson(raw);
    if (parsed !== undefined) {
      const found = searchResourceName(parsed);
      if (found) return found;
    } else {
      const pairs = new RegExp(`\\b(${[...RESOURCE_NAME_KEYS, ...LABEL_KEYS].join("|")})${PAIR_VALUE}`, "g");
      for (const match of raw.matchAll(pairs)) {
        if (LABEL_KEYS.includes(match[1]) && !firstFileName(match[2])) continue;
        const found = resourceNameFromText(match[2]);
        if (found) return found;
      }
    }
  }
  const file = firstFileName(raw);
  return file ? resourceNameFromText(file) : null;
}

type Metadata = Partial<Record<"jobtype" | "jobid" | "resourcetitle" | "resourcename" | "filename" | "message", string>>;
const METADATA_KEY = /\b(jobtype|jobid|resourcetitle|resourcename|filename|message)\s*["']?\s*[:=]/gi;

function readMetadata(text: string): Metadata {
  const matches = [...text.matchAll(METADATA_KEY)];
  const metadata: Metadata = {};
  matches.forEach((match, index) => {
    const key = match[1].toLowerCase() as keyof Metadata;
    if (key in metadata) return;
    const end = index + 1 < matches.length ? matches[index + 1].index : text.length;
    metadata[key] = trimSeparators(text.slice(match.index + match[0].length, end));
  });
  return metadata;
}

function stripMarkers(text: string): string {
  return text
    .replace(new RegExp(`${METADATA_KEY.source}\\s*[^,;\\n]*`, "gi"), " ")
    .replace(/agent-job-[a-z0-9-]+/gi, " ")
    .replace(/\s+/g, " ")
    .trim();
}

function collectPreview(node: unknown, out: string[], inContainer: boolean): void {
  if (out.length >= 3) return;
  if (Array.isArray(node)) {
    for (const item of node) collectPreview(item, out, inContainer);
    return;
  }
  if (typeof node === "string") {
    if (inContainer) pushCleaned(out, node);
    return;
  }
  if (!node || typeof node !== "object") return;
  const record = node as Record<string, unknown>;
  const labelKey = LABEL_LIKE_KEYS.find((key) => typeof record[key] === "string");
  if (labelKey && "value" in record && record.value !== null && typeof record.value !== "object") {
    pushCleaned(out, `${record[labelKey]}: ${record.value}`);
    return;
  }
  for (const [key, value] of Object.entries(record)) {
    if (out.length >= 3) return;
    if (VALUE_KEYS.has(key) && typeof value === "string") pushCleaned(out, value);
    else if (CONTAINER_KEY_SET.has(key)) collectPreview(typeof value === "string" ? (parseJson(value) ?? value) : value, out, true);
  }
}

function pushCleaned(out: string[], value: string): void {
  if (out.length >= 3) return;
  const cleaned = cleanCandidate(value);
  if (cleaned) out.push(cleaned);
}

export function previewOf(text: string): string | null {
  if (!text || !isStructuredText(text)) return null;
  const values: string[] = [];
  const parsed = parseJson(text);
  if (parsed !== undefined) collectPreview(parsed, values, false);
  else
    for (const match of text.matchAll(new RegExp(`\\b(${[...VALUE_KEYS].join("|")})${PAIR_VALUE}`, "g"))) {
      pushCleaned(values, match[2]);
      if (values.length >= 3) break;
    }
  if (!values.length) return null;
  return cut(values.slice(0, 2).join(" · "));
}

function detectJobType(notification: NotificationRecord, text: string, metadata: Metadata = {}): JobType | null {
  const given = String(notification.jobType ?? "").trim().toUpperCase();
  if (isJobType(given)) return given;
  const fromMetadata = (metadata.jobtype ?? "").toUpperCase();
  if (isJobType(fromMetadata)) return fromMetadata;
  const pair = /jobtype\s*["']?\s*[:=]\s*["']?([A-Za-z_]+)/i.exec(text)?.[1]?.toUpperCase();
  if (isJobType(pair)) return pair;
  const agentJob = /agent-job-([a-z0-9-]+)/i.exec(text)?.[1]?.replace(/-/g, "_").toUpperCase();
  if (agentJob) {
    const known = (Object.keys(DONE_TITLE) as JobType[]).find((type) => agentJob === type || agentJob.startsWith(`${type}_`));
    if (known) return known;
  }
  return JOB_KEYWORDS.find(([, pattern]) => pattern.test(text))?.[0] ?? null;
}

function resourceTitleOf(notification: NotificationRecord, title: string, body: string, metadata: Metadata = {}): string | null {
  const given = trimSeparators(String(notification.resourceTitle ?? ""));
  if (given) return given;
  for (const key of ["resourcetitle", "resourcename", "filename"] as const) {
    const found = resourceNameFromText(metadata[key]);
    if (found) return found;
  }
  return resourceNameFromRaw(body) ?? resourceNameFromRaw(title);
}

function usableCandidate(text: string): string | null {
  if (!text || COMPLETION.test(text) || isStructuredText(text)) return null;
  return cleanCandidate(text);
}

function jobBody(translate: Translate, jobType: JobType | null, failed: boolean, resourceTitle: string | null, preview: string | null, candidate: string): string {
  const target = resourceTitle
    ? translate(jobType === "ANALYZE_RESOURCE" ? "notification.job.analyzeResourceTarget" : "notification.job.resourceTarget", { title: resourceTitle })
    : null;
  if (failed) return target ?? translate("notification.job.failedBody");
  if (target) return target;
  if (jobType === "ANALYZE_RESOURCE") return translate("notification.job.doneBody");
  return preview ?? usableCandidate(candidate) ?? translate("notification.job.doneBody");
}

const textOf = (notification: NotificationRecord) => `${String(notification.title ?? "").trim()} ${String(notification.body ?? "").trim()}`;

export function isDisplayableNotification(notification: NotificationRecord): boolean {
  if (notification.status === "ARCHIVED") return false;
  const text = textOf(notification);
  return !JOB_MARKER.test(text) || detectJobType(notification, text, readMetadata(text)) !== null;
}

const NOT_INBOX = new Set(["MESSAGE", "VOICE_CALL", "VOICE_CALL_ROOM", "VOICE_CALL_CANCELED", "VOICE_CALL_DECLINED"]);

export function isNotificationInboxItem(notification: NotificationRecord): boolean {
  return isDisplayableNotification(notification) && !NOT_INBOX.has(String(notification.sourceType ?? ""));
}

export function isUnreadNotificationInboxItem(notification: NotificationRecord): boolean {
  return isNotificationInboxItem(notification) && notification.status === "UNREAD";
}

// The cleaned text before a phrase of the raw body, such as the room's name in an invitation.
function nameBefore(body: string, marker: RegExp): string | null {
  const match = marker.exec(body);
  return match ? cleanCandidate(body.slice(0, match.index)) : null;
}

export function formatNotificationContent(translate: Translate, notification: NotificationRecord): NotificationContent {
  const title = String(notification.title ?? "").trim();
  const body = String(notification.body ?? "").trim();
  const preview = previewOf(body) ?? previewOf(title);
  const text = `${title} ${body}`;
  const sourceType = notification.sourceType ? String(notification.sourceType) : "";
  const failed = FAILURE_WORD.test(text);

  if (JOB_MARKER.test(text)) {
    const metadata = readMetadata(text);
    const jobType = detectJobType(notification, text, metadata);
    const resourceTitle = resourceTitleOf(notification, title, body, metadata);
    const candidate = preview ?? (metadata.message ? trimSeparators(metadata.message) : null) ?? stripMarkers(body || title);
    return { title: translate(titleKey(jobType, failed)), body: jobBody(translate, jobType, failed, resourceTitle, preview, candidate) };
  }

  const givenJobType = String(notification.jobType ?? "").trim();
  const jobType = detectJobType(notification, text);
  const resourceTitle = resourceTitleOf(notification, title, body);
  const asJob =
    givenJobType !== "" ||
    COMPLETION.test(text) ||
    (["AGENT", "RESOURCE", ""].includes(sourceType) && jobType !== null) ||
    (sourceType === "AGENT" && (failed || isStructuredText(body) || isStructuredText(title)));
  if (asJob)
    return { title: translate(titleKey(jobType, failed)), body: jobBody(translate, jobType, failed, resourceTitle, preview, body || title) };

  const fallback = preview ?? (body || null);
  switch (sourceType) {
    case "FRIEND_REQUEST":
    case "FRIEND_ACCEPTED": {
      const person = cleanCandidate(title);
      return {
        title: translate(sourceType === "FRIEND_REQUEST" ? "notification.type.friendRequest" : "notification.type.friendAccepted"),
        body: person ? translate("notification.target.person", { name: person }) : fallback,
      };
    }
    case "ROOM_INVITE": {
      const room = nameBefore(body, /프로젝트\s*룸에\s*초대/);
      return { title: translate("notification.type.roomInvite"), body: room ? translate("notification.target.projectRoom", { name: room }) : fallback };
    }
    case "CHAT_INVITE": {
      const group = nameBefore(body, /그룹\s*채팅에\s*초대/);
      if (group) return { title: translate("notification.type.chatInvite"), body: translate("notification.target.chatRoom", { name: group }) };
      const person = cleanCandidate(title);
      return { title: translate("notification.type.directChat"), body: person ? translate("notification.target.person", { name: person }) : fallback };
    }
    case "COMMENT":
    case "RESOURCE": {
      const usableTitle = sourceType === "RESOURCE" ? cleanCandidate(title) : null;
      const heading =
        sourceType === "COMMENT"
          ? translate("notification.type.comment")
          : usableTitle && !COMPLETION.test(usableTitle)
            ? usableTitle
            : translate("notification.type.resource");
      const commentBody = resourceTitle ? translate("notification.job.resourceTarget", { title: resourceTitle }) : (text.trim() || body || null);
      return { title: heading, body: commentBody };
    }
    default:
      return { title, body: fallback };
  }
}
