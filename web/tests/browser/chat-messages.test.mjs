// The chat page's messages in Chromium against the fake service, in Korean and in English: a file
// uploaded and sent, a reply to another's message, an emoji splash rising, an agent reply's sources
// and a suggesting command's suggestions reviewed in the chat, with nothing cut off.
// TEROA_SCREENSHOT_DIR keeps screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { browserTestWorldPerFile, controlService, cutOffControls, deadline, screenshots, serviceRequests, signedInContext, watchProblems } from "./harness.mjs";

const world = browserTestWorldPerFile();

const control = (path, body) => controlService(world.service, path, body).then((reply) => reply.json());
const requests = () => serviceRequests(world.service);

const newContext = (locale, size) => signedInContext(world, locale, size);

// Buttons and fields cut off by their box or the window.
const cutOff = (page, selector) => cutOffControls(page, selector, ["button", "textarea"]);

const words = {
  ko: {
    attach: "파일 첨부",
    send: "보내기",
    composer: "메시지",
    replyToMina: "김민아님의 메시지에 답장",
    replying: "김민아님에게 답장하는 중",
    approve: "승인: 납기일 확정 요청 보내기",
    approved: "승인됨",
    sources: "참고한 자료",
    review: "/teroa 검토 계약 일정",
  },
  en: {
    attach: "Attach file",
    send: "Send",
    composer: "Message",
    replyToMina: "Reply to 김민아",
    replying: "Replying to 김민아",
    approve: "Approve: 납기일 확정 요청 보내기",
    approved: "Approved",
    sources: "Sources",
    review: "/teroa review the contract dates",
  },
};

async function waitForRequest(match) {
  const started = Date.now();
  for (;;) {
    const found = (await requests()).filter(match);
    if (found.length > 0) return found;
    if (Date.now() - started > deadline) throw new Error("the request never came");
    await new Promise((done) => setTimeout(done, 100));
  }
}

for (const locale of ["ko", "en"]) {
  test(`in ${locale} the chat page sends a file and a reply, splashes emojis and reviews the agent's suggestions`, async () => {
    await control("reset", {});
    const w = words[locale];
    const context = await newContext(locale);
    const page = await context.newPage();
    page.setDefaultTimeout(deadline);
    const problems = watchProblems(page);
    await page.goto(`${world.server.origin}/app/chat?mode=room&roomId=room-1`, { waitUntil: "load" });
    await page.getByText("계약서 초안 올려 두었어요", { exact: false }).waitFor();
    // The sample agent reply lists its sources.
    const sources = page.getByRole("region", { name: w.sources }).first();
    await sources.waitFor();
    assert.match(await sources.innerText(), /\[1\]\s*용역 계약서 초안\.pdf/);
    const composer = page.getByRole("textbox", { name: w.composer });

    // A file without text: uploaded to the room, then sent as a file message.
    await page.locator(".chat-page-composer input[type=file]").setInputFiles({ name: "견적서-v2.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 sample") });
    await page.locator(".chat-page-chosen-file").waitFor();
    if (screenshots) await page.screenshot({ path: join(screenshots, `chat-messages-file-chosen-${locale}.png`) });
    assert.deepEqual(await cutOff(page, ".chat-page-thread"), []);
    await page.getByRole("button", { name: w.send, exact: true }).click();
    await page.locator(".chat-page-attachment", { hasText: "견적서-v2.pdf" }).waitFor();
    const [upload] = await waitForRequest((entry) => entry.method === "POST" && entry.path === "/api/resources");
    for (const [name, value] of [["title", "견적서-v2.pdf"], ["kind", "FILE"], ["visibility", "ROOM_SHARED"], ["roomId", "room-1"]])
      assert.match(String(upload.body), new RegExp(`name="${name}"\\r\\n\\r\\n${value}\\r\\n`));
    assert.match(String(upload.body), /name="file"; filename="[^"]*"/);
    const [fileMessage] = await waitForRequest((entry) => entry.method === "POST" && entry.path === "/api/chat/rooms/chat-room-room-1/messages");
    assert.equal(fileMessage.body.messageType, "FILE");
    assert.deepEqual(fileMessage.body.body, { text: "견적서-v2.pdf", attachmentName: "견적서-v2.pdf" });
    assert.ok(fileMessage.body.resourceId, "the message names the uploaded resource");

    // A reply to Mina's message.
    await page.getByRole("button", { name: w.replyToMina }).first().click();
    await page.getByRole("group", { name: w.replying }).waitFor();
    if (screenshots) await page.screenshot({ path: join(screenshots, `chat-messages-replying-${locale}.png`) });
    assert.deepEqual(await cutOff(page, ".chat-page-thread"), []);
    await composer.fill("금요일 전에 볼게요");
    await composer.press("Enter");
    await page.locator(".chat-page-quoted", { hasText: "계약서 초안 올려 두었어요" }).waitFor();
    const replies = await waitForRequest((entry) => entry.method === "POST" && entry.path.endsWith("/messages") && entry.body?.body?.replyTo);
    assert.deepEqual(replies[0].body.body.replyTo, {
      messageId: "message-chat-room-room-1-1",
      senderName: "김민아",
      text: "계약서 초안 올려 두었어요. 금요일까지 검토 부탁드려요.",
    });
    assert.equal(await page.getByRole("group", { name: w.replying }).count(), 0);

    // Three emojis rise over the thread.
    await composer.fill("🎉 🎉 👍🏽");
    await composer.press("Enter");
    await page.locator(".chat-page-splash-emoji").nth(2).waitFor();
    assert.deepEqual(await page.locator(".chat-page-splash-emoji").allTextContents(), ["🎉", "🎉", "👍🏽"]);
    if (screenshots) {
      await page.waitForFunction(() => [...document.querySelectorAll(".chat-page-splash-emoji")].some((node) => Number(getComputedStyle(node).opacity) > 0.5));
      await page.screenshot({ path: join(screenshots, `chat-messages-splash-${locale}.png`) });
    }
    // ...and leave once their flights are over.
    await page.locator(".chat-page-splash-emoji").first().waitFor({ state: "detached" });

    // A suggesting command: its suggestions are reviewed where they came up.
    await composer.fill(w.review);
    await composer.press("Escape");
    await composer.press("Enter");
    const approve = page.getByRole("button", { name: w.approve });
    await approve.waitFor();
    if (screenshots) await page.screenshot({ path: join(screenshots, `chat-messages-suggestions-${locale}.png`) });
    assert.deepEqual(await cutOff(page, ".chat-page-thread"), []);
    await approve.click();
    await page.locator(".chat-page-suggestion-status", { hasText: w.approved }).waitFor();
    const reviews = await waitForRequest((entry) => entry.method === "PATCH" && entry.path.startsWith("/api/agent/suggestions/"));
    assert.deepEqual(reviews.map((entry) => entry.body), [{ action: "APPROVE" }]);
    assert.deepEqual(problems, []);
    await context.close();
  });
}

test("in Japanese at 960×640 the chosen file, the reply and the suggestions keep every control whole", async () => {
  await control("reset", {});
  const context = await newContext("ja", { width: 960, height: 640 });
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  await page.goto(`${world.server.origin}/app/chat?mode=room&roomId=room-1`, { waitUntil: "load" });
  await page.getByText("계약서 초안 올려 두었어요", { exact: false }).waitFor();
  const composer = page.getByRole("textbox", { name: "メッセージ" });
  await composer.fill("/teroa 検討 契約の日程");
  await composer.press("Escape");
  await composer.press("Enter");
  await page.locator(".chat-page-suggestion").first().waitFor();
  await page.locator(".chat-page-composer input[type=file]").setInputFiles({ name: "とても長いファイル名の見積書_最終版_修正済み_2026年12月.pdf", mimeType: "application/pdf", buffer: Buffer.from("x") });
  await page.getByRole("button", { name: "김민아さんのメッセージに返信" }).first().click();
  await page.locator(".chat-page-replying").waitFor();
  await page.locator(".chat-page-suggestion").first().scrollIntoViewIfNeeded();
  assert.deepEqual(await cutOff(page, ".chat-page-thread"), []);
  if (screenshots) await page.screenshot({ path: join(screenshots, "chat-messages-ja-960.png") });
  await context.close();
});
