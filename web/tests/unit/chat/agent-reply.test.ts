import { describe, expect, it } from "vitest";
import { actionsFor, citationsOf, reviewSuggestion, similarityLabel, suggestionsOf } from "@/chat/agent-reply";
import { scriptedService } from "./chat-fixture";

describe("an agent reply's citations", () => {
  it("reads number, title, page or line, passage and kind, numbering those without a number", () => {
    const citations = citationsOf({
      body: {
        text: "answer",
        citations: [
          { index: 3, title: "계약서.pdf", page: 4, quote: "잔금은 납품 후 30일 이내", kind: "semantic", similarity: 0.8734 },
          { resourceTitle: "notes.md", lineStart: 12, lineEnd: 14, excerpt: "due Friday", citationType: "KEYWORD" },
          { title: "plain.txt", line: "7", snippet: "hello" },
          "not a citation",
        ],
      },
    });
    expect(citations).toEqual([
      { number: 3, title: "계약서.pdf", page: 4, line: null, quote: "잔금은 납품 후 30일 이내", kind: "SEMANTIC", similarity: 0.8734 },
      { number: 2, title: "notes.md", page: null, line: "12–14", quote: "due Friday", kind: "KEYWORD", similarity: null },
      { number: 3, title: "plain.txt", page: null, line: "7", quote: "hello", kind: "", similarity: null },
    ]);
    expect(citationsOf({ body: { text: "no sources" } })).toEqual([]);
  });

  it.each([
    [{ kind: "SEMANTIC", similarity: 0.8734 }, "87.3%"],
    [{ kind: "SEMANTIC", similarity: 1 }, "100.0%"],
    [{ kind: "SEMANTIC", similarity: 0 }, "0.0%"],
    [{ kind: "SEMANTIC", similarity: 0.05049 }, "5.0%"],
    [{ kind: "SEMANTIC", similarity: 92.25 }, "92.3%"],
    [{ kind: "SEMANTIC", similarity: null }, null],
    [{ kind: "KEYWORD", similarity: 0.9 }, null],
  ])("the similarity of %o reads %s", (citation, expected) => {
    expect(similarityLabel(citation)).toBe(expected);
  });
});

describe("a suggesting reply's suggestions", () => {
  it("keeps those with an id, titled from the row or its payload", () => {
    expect(
      suggestionsOf({
        message: { id: "agent-1" },
        suggestions: [
          { id: "s1", suggestionType: "TASK", status: "DRAFT", payload: { title: "Write the brief", description: "by Friday" } },
          { id: 7, suggestionType: "QUESTION", payloadJson: JSON.stringify({ text: "Who signs?" }) },
          { id: "s3", suggestionType: "TODO", payloadJson: "{broken", status: "held" },
          { suggestionType: "TASK", payload: { title: "no id" } },
        ],
      }),
    ).toEqual([
      { id: "s1", title: "Write the brief", detail: "by Friday", suggestionType: "TASK", status: "DRAFT" },
      { id: "7", title: "Who signs?", detail: "", suggestionType: "QUESTION", status: "DRAFT" },
      { id: "s3", title: "TODO", detail: "", suggestionType: "TODO", status: "HELD" },
    ]);
    expect(suggestionsOf(null)).toEqual([]);
    expect(suggestionsOf({ suggestions: "none" })).toEqual([]);
  });

  it("offers every action on a draft, approve or reject once held, nothing after", () => {
    expect(actionsFor("DRAFT")).toEqual(["APPROVE", "HOLD", "REJECT"]);
    expect(actionsFor("HELD")).toEqual(["APPROVE", "REJECT"]);
    expect(actionsFor("APPROVED")).toEqual([]);
    expect(actionsFor("REJECTED")).toEqual([]);
  });

  it("reviews by PATCH with the action", async () => {
    const service = scriptedService();
    await reviewSuggestion(service.request, "s/1", "HOLD");
    expect(service.calls).toEqual([{ method: "PATCH", path: "/api/agent/suggestions/s%2F1", body: { action: "HOLD" }, headers: undefined }]);
  });
});
