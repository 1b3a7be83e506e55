import { describe, expect, it } from "vitest";
import {
  completeAgentCommand,
  getAgentCommandSuggestions,
  inferAgentCommandMode,
  parseAgentCommandText,
  stripAgentCommandPrefix,
  AGENT_COMMANDS,
} from "@/chat/agent-commands";
import { translateIn } from "@/i18n/messages";

const en = (key: string) => translateIn("en", key);
const ko = (key: string) => translateIn("ko", key);
const ids = (list: { id: string }[] | null) => (list ? list.map((entry) => entry.id) : null);

describe("agent command texts", () => {
  it.each([
    ["/teroa", { message: "", mode: "ANSWER" }],
    ["  /TEROA  ", { message: "", mode: "ANSWER" }],
    ["/teroa review the contract draft", { message: "review the contract draft", mode: "SUGGEST" }],
    ["/teroa 요약 오늘 회의", { message: "요약 오늘 회의", mode: "SUMMARIZE" }],
    ["/teroa 整理して", { message: "整理して", mode: "ANSWER" }],
    ["/teroa 整理 して", { message: "整理 して", mode: "SUMMARIZE" }],
    ["/teroa organize notes", { message: "organize notes", mode: "SUMMARIZE" }],
    ["/teroa todo write the brief and send it", { message: "todo write the brief and send it", mode: "SUGGEST" }],
    ["/teroa\tTo-Do\nlist", { message: "To-Do\nlist", mode: "SUGGEST" }],
    ["/teroa 検討", { message: "検討", mode: "SUGGEST" }],
    ["/teroa proposal", { message: "proposal", mode: "SUGGEST" }],
    ["/teroa answer me", { message: "answer me", mode: "ANSWER" }],
    ["/teroa what is due tomorrow?", { message: "what is due tomorrow?", mode: "ANSWER" }],
    ["/teroareview", null],
    ["hello /teroa", null],
    ["/ter", null],
    ["", null],
  ])("%j", (text, expected) => {
    expect(parseAgentCommandText(text)).toEqual(expected);
  });

  it("takes the first word's mode from any language's keyword or an alias, answer last", () => {
    expect(inferAgentCommandMode("")).toBe("ANSWER");
    expect(inferAgentCommandMode("   ")).toBe("ANSWER");
    for (const word of ["정리", "organize", "整理", "summary", "要約"]) expect(inferAgentCommandMode(`${word} x`)).toBe("SUMMARIZE");
    for (const word of ["작업", "作業", "태스크", "질문", "質問", "요구사항", "要件", "검토", "리뷰", "レビュー", "제안", "提案", "할일"])
      expect(inferAgentCommandMode(word)).toBe("SUGGEST");
    // The answer command's own keyword picks no mode of its own.
    expect(inferAgentCommandMode("답변")).toBe("ANSWER");
  });

  it.each([
    ["/teroa review this", "review this"],
    ["  /TEROA   hi  ", "hi"],
    ["/teroa", ""],
    ["/teroareview", "/teroareview"],
    ["  plain  ", "plain"],
  ])("strips the prefix of %j", (text, expected) => {
    expect(stripAgentCommandPrefix(text)).toBe(expected);
  });
});

describe("command suggestions", () => {
  const all = AGENT_COMMANDS.map((entry) => entry.id);
  it.each([
    ["/", all],
    ["/te", all],
    ["  /TER", all],
    ["/teroa", all],
    ["/teroa ", all],
    ["/teroa re", ["requirement", "review"]],
    ["/teroa su", ["summarize", "suggest"]],
    ["/teroa an", null],
    ["/teroar", null],
    ["/teroa re view", null],
    ["/teroa xyz", null],
    ["/x", null],
    ["hello", null],
    ["/te\nroa", null],
  ])("%j", (draft, expected) => {
    expect(ids(getAgentCommandSuggestions(draft, en))).toEqual(expected);
  });

  it("matches the words of the shown language and the aliases", () => {
    expect(ids(getAgentCommandSuggestions("/teroa 요", ko))).toEqual(["summarize", "requirement"]);
    expect(ids(getAgentCommandSuggestions("/teroa 검", ko))).toEqual(["review"]);
    expect(ids(getAgentCommandSuggestions("/teroa 리", ko))).toEqual(["review"]);
  });

  it("completes to the command text and a space", () => {
    expect(completeAgentCommand(AGENT_COMMANDS[5], en)).toBe("/teroa review ");
    expect(completeAgentCommand(AGENT_COMMANDS[0], ko)).toBe("/teroa 정리 ");
  });
});
