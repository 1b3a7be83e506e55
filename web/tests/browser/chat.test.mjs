// The chat page and the chat bubble in Chromium against the fake service: the room agent's
// commands, the refusal in a direct chat, and both at the main window's sizes in Korean and
// Japanese without anything cut off. TEROA_SCREENSHOT_DIR keeps screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { browserTestWorldPerFile, controlService, cutOffControls, deadline, openWindow, screenshots, signedInContext, watchProblems } from "./harness.mjs";

const world = browserTestWorldPerFile();

const control = (path, body) => controlService(world.service, path, body).then((reply) => reply.json());

const newContext = (locale, size) => signedInContext(world, locale, size);

// Buttons and fields cut off by their box or the window.
const cutOff = (page, selector) => cutOffControls(page, selector, ["button", "input", "textarea"]);

test("the chat page sends a room's command to its agent and refuses one in a direct chat", async () => {
  await control("reset", {});
  const context = await newContext("en");
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  const problems = watchProblems(page);
  await page.goto(`${world.server.origin}/app/chat?mode=room&roomId=room-1`, { waitUntil: "load" });
  await page.getByRole("heading", { name: "Sample project room", exact: true }).waitFor();
  await page.getByText("계약서 초안 올려 두었어요", { exact: false }).waitFor();

  const composer = page.getByRole("textbox", { name: "Message" });
  await composer.fill("/teroa re");
  const options = page.getByRole("option");
  await options.first().waitFor();
  assert.deepEqual(await options.locator("strong").allTextContents(), ["/teroa requirement", "/teroa review"]);
  await composer.press("ArrowDown");
  await composer.press("Tab");
  assert.equal(await composer.inputValue(), "/teroa review ");
  await composer.pressSequentially("the schedule");
  await composer.press("Enter");
  await page.getByText("(SUGGEST) review the schedule").waitFor();

  await page.getByRole("button", { name: "Friends & groups" }).click();
  await page.getByText("네, 좋아요!").waitFor();
  await composer.fill("/teroa review the schedule");
  await composer.press("Enter");
  await page.getByText("/teroa commands work only in a project room's chat.").waitFor();
  const sent = (await (await fetch(`${world.service.origin}/__control/requests`)).json()).data.filter(
    (entry) => entry.method === "POST" && String(entry.path).includes("chat-direct-1/messages"),
  );
  assert.deepEqual(sent, []);
  assert.deepEqual(problems, []);
  await context.close();
});

for (const locale of ["ko", "ja"]) {
  for (const size of [{ width: 1280, height: 820 }, { width: 960, height: 640 }]) {
    test(`the chat page in ${locale} at ${size.width}×${size.height} keeps every control whole`, async () => {
      await control("reset", {});
      const context = await newContext(locale, size);
      const page = await context.newPage();
      page.setDefaultTimeout(deadline);
      await page.goto(`${world.server.origin}/app/chat?mode=direct&friends=1`, { waitUntil: "load" });
      await page.locator(".chat-page-message").first().waitFor();
      await page.locator(".chat-page-friend").first().waitFor();
      assert.deepEqual(await cutOff(page, ".chat-page"), []);
      if (screenshots) await page.screenshot({ path: join(screenshots, `chat-page-${locale}-${size.width}.png`) });
      await context.close();
    });
  }
}

test("the chat bubble shows the room's thread and its command list without cutting anything off", async () => {
  await control("reset", {});
  // The page follows the service's widget context every 30 s: keep it in the bubble's room.
  await control("reply", { method: "GET", path: "/api/widget/context", data: { selectedRoomId: "room-1" } });
  for (const locale of ["ko", "en", "ja"]) {
    const context = await newContext(locale, { width: 380, height: 464 });
    const page = await openWindow(context, world.server.origin, "/desktop-widget/?bubble=chat&windowId=chat&roomId=room-1", {
      label: "teroa-widget-chat",
      replies: { get_widget_window_state: { activeBubble: "chat", mode: "DEFAULT", alwaysOnTop: true, windowVisible: true } },
    });
    await page.locator(".teroa-chat-scope button").nth(1).click();
    await page.locator(".teroa-chat-messages li").first().waitFor();
    await page.locator(".teroa-chat-composer input").fill("/te");
    await page.getByRole("option").first().waitFor();
    assert.equal(await page.getByRole("option").count(), 8);
    assert.deepEqual(await cutOff(page, ".teroa-chat"), []);
    if (screenshots) await page.screenshot({ path: join(screenshots, `chat-bubble-${locale}.png`) });
    await context.close();
  }
});

// The service names the room's chat without an id, in its list or when asked to make it: a failed
// answer, said in the page's own words, and nothing asked for under a missing id.
const chatsWithoutId = [
  { how: "made without an id", locale: "en", text: "Couldn't load the chat.", rooms: [], made: { chatType: "ROOM", roomId: "room-1", name: "Sample project room", status: "ACTIVE" } },
  { how: "listed without an id", locale: "ko", text: "대화를 불러오지 못했습니다.", rooms: [{ chatType: "ROOM", roomId: "room-1", name: "Sample project room", status: "ACTIVE" }], made: null },
];

for (const { how, locale, text, rooms, made } of chatsWithoutId) {
  test(`the chat page takes a room's chat ${how} for a failed answer`, async () => {
    await control("reset", {});
    await control("reply", { method: "GET", path: "/api/chat/rooms", data: { hasNext: false, items: rooms, page: 0, size: 20, totalPages: 1 } });
    if (made) await control("reply", { method: "POST", path: "/api/project-rooms/room-1/chat-room", data: made });
    const context = await newContext(locale);
    const page = await context.newPage();
    page.setDefaultTimeout(deadline);
    const problems = watchProblems(page);
    await page.goto(`${world.server.origin}/app/chat?mode=room&roomId=room-1`, { waitUntil: "load" });
    const failed = page.locator(".chat-page").getByRole("alert");
    await failed.getByText(text, { exact: true }).waitFor();
    await failed.getByRole("button").waitFor();
    if (screenshots) await page.screenshot({ path: join(screenshots, `chat-page-room-chat-${made ? "made" : "listed"}-without-id-${locale}.png`) });
    const asked = (await (await fetch(`${world.service.origin}/__control/requests`)).json()).data.map((request) => `${request.method} ${request.path}`);
    assert.ok(asked.includes("GET /api/chat/rooms"), asked.join("\n"));
    assert.equal(asked.includes("POST /api/project-rooms/room-1/chat-room"), Boolean(made));
    assert.deepEqual(asked.filter((line) => line.includes("undefined")), []);
    assert.deepEqual(problems, []);
    await context.close();
  });
}
