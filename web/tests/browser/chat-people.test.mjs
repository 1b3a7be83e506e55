// The chat page's people panel in Chromium against the fake service, in Korean and English: find
// someone by handle and ask them to be a friend, make a group of two friends, and leave it again.
// TEROA_SCREENSHOT_DIR keeps screenshots.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { browserTestWorldPerFile, controlService, cutOffControls, deadline, screenshots, serviceRequests, signedInContext, watchProblems } from "./harness.mjs";

const world = browserTestWorldPerFile();

const control = (path, body) => controlService(world.service, path, body).then((reply) => reply.json());
const requests = () => serviceRequests(world.service);

const newContext = (locale) => signedInContext(world, locale);

// Buttons and fields of the panel cut off by their box.
const cutOff = (page) => cutOffControls(page, ".chat-people", ["button", "input"], { offScreen: false });

const words = {
  ko: {
    panel: "사람",
    search: "친구 찾기",
    searchCta: "찾기",
    ask: "친구 요청",
    asked: "요청했습니다",
    pick: (name) => `${name}님을 그룹에 넣기`,
    groupName: "그룹 이름",
    create: "그룹 만들기",
    leave: "대화 나가기",
    leaveAgain: "한 번 더 누르면 나갑니다",
    left: "대화에서 나왔습니다.",
  },
  en: {
    panel: "People",
    search: "Find a friend",
    searchCta: "Search",
    ask: "Add friend",
    asked: "Requested",
    pick: (name) => `Add ${name} to the group`,
    groupName: "Group name",
    create: "Create group",
    leave: "Leave chat",
    leaveAgain: "Press again to leave",
    left: "You left the chat.",
  },
};

for (const [locale, say] of Object.entries(words)) {
  test(`in ${locale}: find someone, make a group of two friends, and leave it`, async () => {
    await control("reset", {});
    const context = await newContext(locale);
    const page = await context.newPage();
    page.setDefaultTimeout(deadline);
    const problems = watchProblems(page);
    await page.goto(`${world.server.origin}/app/chat?mode=direct&friends=1`, { waitUntil: "load" });
    const panel = page.getByRole("complementary", { name: say.panel });
    await panel.locator(".chat-page-friend").first().waitFor();

    // The handle as people write it, with its at sign.
    await panel.getByRole("textbox", { name: say.search }).fill("@yuki");
    await panel.getByRole("button", { name: say.searchCta, exact: true }).click();
    await panel.getByText("佐藤 ゆき", { exact: false }).first().waitFor();
    await panel.getByRole("button", { name: say.ask, exact: true }).click();
    await panel.getByRole("button", { name: say.asked, exact: true }).waitFor();
    const asked = (await requests()).filter((entry) => entry.method === "POST" && entry.path === "/api/friend-requests");
    assert.deepEqual(asked.map((entry) => entry.body), [{ teroaId: "yuki" }]);
    assert.ok((await requests()).some((entry) => entry.path === "/api/friends/search" && entry.query === "?teroaId=yuki"));
    if (screenshots) await page.screenshot({ path: join(screenshots, `chat-people-found-${locale}.png`) });

    await panel.getByRole("checkbox", { name: say.pick("김민아") }).check();
    await panel.getByRole("checkbox", { name: say.pick("Joon Park") }).check();
    await panel.getByRole("textbox", { name: say.groupName }).fill("Launch crew");
    await panel.getByRole("button", { name: say.create }).click();
    await page.getByRole("heading", { name: "Launch crew", exact: true }).waitFor();
    await page.getByRole("navigation").getByRole("button", { name: "Launch crew" }).waitFor();
    const created = (await requests()).filter((entry) => entry.method === "POST" && entry.path === "/api/chat/group-rooms");
    assert.deepEqual(created.map((entry) => entry.body), [{ memberUserIds: ["user-2", "user-3"], name: "Launch crew" }]);
    assert.deepEqual(await cutOff(page), []);
    if (screenshots) await page.screenshot({ path: join(screenshots, `chat-people-group-${locale}.png`) });

    await panel.getByRole("button", { name: say.leave }).click();
    await panel.getByRole("button", { name: say.leaveAgain }).click();
    await panel.getByText(say.left).waitFor();
    await page.getByRole("heading", { name: "Launch crew", exact: true }).waitFor({ state: "detached" });
    assert.equal(await page.getByRole("navigation").getByRole("button", { name: "Launch crew" }).count(), 0);
    const left = (await requests()).filter((entry) => entry.method === "POST" && /^\/api\/chat\/rooms\/[^/]+\/leave$/.test(entry.path));
    assert.equal(left.length, 1);
    if (screenshots) await page.screenshot({ path: join(screenshots, `chat-people-left-${locale}.png`) });
    assert.deepEqual(problems, []);
    await context.close();
  });
}
