// A resource's detail in Chromium against the fake service, in Korean and English at the main
// window's default size and its minimum: the summary, the assistant's document and the related
// resources shown with every control named and nothing cut off, and a related resource opened with
// its own (empty) detail. TEROA_SCREENSHOT_DIR keeps a screenshot of each view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { deadline, proxyServiceRoutes, sampleSession, screenshots, seedStorage, startBrowserTestWorld, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

async function openPage(route, locale) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, locale: "en-US" });
  // The export asks the service at its build address; the fake service answers in its place.
  await proxyServiceRoutes(context, server, service);
  await seedStorage(context, { session: { ...sampleSession, clientType: "WEB" }, locale });
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  const problems = watchProblems(page);
  await page.goto(server.origin + route, { waitUntil: "load" });
  return { context, page, problems };
}

// Controls of the detail without a name, and boxes that stick out of the window or are cut off.
function detailFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const detail = document.querySelector(".resources-detail");
    if (!detail) return ["no detail"];
    const nameOf = (element) => (element.getAttribute("aria-label") || element.labels?.[0]?.textContent || element.textContent).trim();
    for (const element of detail.querySelectorAll("a, button, input")) {
      if (!nameOf(element)) faults.push(`no name: ${element.outerHTML.slice(0, 80)}`);
      const box = element.getBoundingClientRect();
      if (box.width === 0) continue;
      if (box.right > window.innerWidth + 0.5 || box.left < -0.5) faults.push(`off screen: ${nameOf(element)}`);
      if (element.tagName !== "INPUT" && element.scrollWidth > element.clientWidth + 1) faults.push(`cut off: ${nameOf(element)}`);
    }
    if (document.documentElement.scrollWidth > window.innerWidth) faults.push(`page wider than the window: ${document.documentElement.scrollWidth}`);
    const box = detail.getBoundingClientRect();
    for (const part of detail.querySelectorAll(".resources-insight")) {
      const inner = part.getBoundingClientRect();
      if (inner.right > box.right + 0.5) faults.push(`part sticks out: ${part.querySelector("h3")?.textContent}`);
    }
    return faults;
  });
}

async function keep(page, name) {
  if (screenshots) await page.screenshot({ path: join(screenshots, `${name}.png`) });
}

const languages = [
  {
    locale: "ko",
    summaryTitle: "요약",
    emptySummary: "아직 이 자료의 요약이 없습니다.",
    documentTitle: "AI 문서",
    relatedTitle: "관련 자료",
    open: "관련 자료 프로젝트 일정표_2분기_최종 검토본(고객사 피드백 반영).xlsx 열기",
    score: "관련도 86%",
    emptyDocument: "아직 이 자료로 만든 AI 문서가 없습니다.",
    emptyRelated: "관련된 자료를 아직 찾지 못했습니다.",
  },
  {
    locale: "en",
    summaryTitle: "Summary",
    emptySummary: "No summary of this resource yet.",
    documentTitle: "AI document",
    relatedTitle: "Related resources",
    open: "Open related resource 프로젝트 일정표_2분기_최종 검토본(고객사 피드백 반영).xlsx",
    score: "86% related",
    emptyDocument: "No AI document for this resource yet.",
    emptyRelated: "No related resources found yet.",
  },
];

for (const texts of languages) {
  test(`a resource's detail in ${texts.locale}: its summary, AI document and related resources, and a related one opened`, async () => {
    await fetch(`${service.origin}/__control/reset`, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
    const { context, page, problems } = await openPage("/app/resources?resourceId=resource-1", texts.locale);
    const summaryPart = page.getByRole("region", { name: texts.summaryTitle });
    const documentPart = page.getByRole("region", { name: texts.documentTitle });
    const relatedPart = page.getByRole("region", { name: texts.relatedTitle });
    await summaryPart.getByText("2분기 캠페인 계획서", { exact: false }).waitFor();
    await documentPart.getByText("5월 말까지 1차 시안을 전달하고", { exact: false }).waitFor();
    await documentPart.getByRole("heading", { name: "핵심 일정 · Key dates" }).waitFor();
    await relatedPart.getByRole("button", { name: texts.open }).waitFor();
    await relatedPart.getByText(texts.score).waitFor();
    assert.equal(await relatedPart.getByRole("listitem").count(), 2);
    // The list of files below has loaded too, so the page stands still for the checks.
    await page.locator(".resources-item", { hasText: "plan.md" }).waitFor();
    assert.deepEqual(await detailFaults(page), []);
    await keep(page, `resource-detail-${texts.locale}-1280x820`);

    await page.setViewportSize({ width: 800, height: 600 });
    await page.waitForFunction(() => window.innerWidth === 800);
    assert.deepEqual(await detailFaults(page), []);
    await keep(page, `resource-detail-${texts.locale}-800x600`);

    await relatedPart.getByRole("button", { name: texts.open }).click();
    await page.getByRole("heading", { name: "프로젝트 일정표_2분기_최종 검토본(고객사 피드백 반영).xlsx" }).waitFor();
    await summaryPart.getByText(texts.emptySummary, { exact: false }).waitFor();
    await documentPart.getByText(texts.emptyDocument, { exact: false }).waitFor();
    await relatedPart.getByText(texts.emptyRelated).waitFor();
    assert.deepEqual(await detailFaults(page), []);
    await keep(page, `resource-detail-empty-${texts.locale}-800x600`);

    const asked = service.requests.filter((entry) => entry.method === "GET" && /^\/api\/resources\/[^/]+\/(summary|ai-document|related)$/.test(entry.path)).map((entry) => entry.path);
    assert.deepEqual(asked.sort(), [
      "/api/resources/resource-1/ai-document",
      "/api/resources/resource-1/related",
      "/api/resources/resource-1/summary",
      "/api/resources/resource-related-1/ai-document",
      "/api/resources/resource-related-1/related",
      "/api/resources/resource-related-1/summary",
    ]);
    assert.deepEqual(problems, []);
    await context.close();
  });
}
