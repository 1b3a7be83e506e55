import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ANALYSIS_POLL_TRIES, jobIdOf, pollAnalysisJob } from "@/app-pages/resources/analysis-poll";
import { EMPTY_DOWNLOAD_URL, openResourceDownload, resourceDownloadAddress } from "@/app-pages/resources/resource-download";

describe("following an analysis job", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("stops after its last try, one minute after the start, when the job never ends", async () => {
    const getJob = vi.fn(async () => ({ status: "RUNNING" }));
    let outcome: unknown = null;
    void pollAnalysisJob({ getJob }, "job-1").then((value) => (outcome = value));
    await vi.advanceTimersByTimeAsync(59_999);
    expect(getJob).toHaveBeenCalledTimes(23);
    expect(outcome).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(getJob).toHaveBeenCalledTimes(ANALYSIS_POLL_TRIES);
    expect(outcome).toEqual({ kind: "gave-up" });
    // Nothing is asked after the last try.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(getJob).toHaveBeenCalledTimes(24);
    expect(getJob).toHaveBeenCalledWith("job-1");
  });

  it.each(["SUCCEEDED", "FAILED", "CANCELED"])("ends at the first %s answer", async (status) => {
    const getJob = vi.fn().mockResolvedValueOnce({ status: "QUEUED" }).mockRejectedValueOnce(new Error("blip")).mockResolvedValue({ status });
    const outcome = pollAnalysisJob({ getJob }, "job-2");
    await vi.advanceTimersByTimeAsync(7_500);
    await expect(outcome).resolves.toEqual({ kind: "finished", status });
    expect(getJob).toHaveBeenCalledTimes(3);
  });

  it("asks nothing more once the page is gone", async () => {
    let gone = false;
    const getJob = vi.fn(async () => ({ status: "RUNNING" }));
    const outcome = pollAnalysisJob({ getJob, isStopped: () => gone }, "job-3");
    await vi.advanceTimersByTimeAsync(5_000);
    gone = true;
    await vi.advanceTimersByTimeAsync(2_500);
    await expect(outcome).resolves.toEqual({ kind: "stopped" });
    expect(getJob).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ jobId: "j1", status: "QUEUED" }, "j1"],
    [{ job: { id: "j2" } }, "j2"],
    [{ id: "j3" }, "j3"],
    [null, null],
    [{ jobId: "" }, null],
  ])("the job id of %j is %j", (answer, expected) => {
    expect(jobIdOf(answer)).toBe(expected);
  });
});

describe("a download's address", () => {
  const base = "https://api.example.test";
  it.each([
    [{ downloadUrl: "/files/7/plan.pdf" }, base, "https://api.example.test/files/7/plan.pdf"],
    [{ url: "/files/7/plan.pdf" }, "https://api.example.test/v1/", "https://api.example.test/v1/files/7/plan.pdf"],
    [{ downloadUrl: "  ", url: "/files/8" }, base, "https://api.example.test/files/8"],
    [{ downloadUrl: "https://cdn.example.test/a.pdf?sig=1" }, base, "https://cdn.example.test/a.pdf?sig=1"],
    [{ downloadUrl: "http://cdn.example.test/a.pdf" }, base, "http://cdn.example.test/a.pdf"],
    [{ downloadUrl: "//cdn.example.test/a.pdf" }, base, "https://cdn.example.test/a.pdf"],
    [{ downloadUrl: "blob:https://app.example.test/1234" }, base, "blob:https://app.example.test/1234"],
    [{ downloadUrl: "files/9" }, base, "https://api.example.test/files/9"],
  ])("%j against %s opens %s", (answer, serviceBase, expected) => {
    expect(resourceDownloadAddress(answer, serviceBase)).toBe(expected);
  });

  it.each([
    [{}],
    [{ downloadUrl: "" }],
    [null],
    [{ downloadUrl: "javascript:alert(1)" }],
    [{ downloadUrl: "data:text/html,<script>1</script>" }],
    [{ downloadUrl: "file:///etc/passwd" }],
  ])("%j is refused as empty", (answer) => {
    expect(() => resourceDownloadAddress(answer, base)).toThrow(EMPTY_DOWNLOAD_URL);
  });

  it("opens through the shell inside it, and in a new tab in a browser", async () => {
    const openers = {
      serviceBaseUrl: base,
      getDownloadUrl: vi.fn(async () => ({ downloadUrl: "/files/1" })),
      openExternalUrl: vi.fn(async () => null),
      openInBrowserTab: vi.fn(),
    };
    await openResourceDownload({ ...openers, inShell: true }, "res 1");
    expect(openers.getDownloadUrl).toHaveBeenCalledWith("res 1");
    expect(openers.openExternalUrl).toHaveBeenCalledWith("https://api.example.test/files/1");
    expect(openers.openInBrowserTab).not.toHaveBeenCalled();
    await openResourceDownload({ ...openers, inShell: false }, "res 1");
    expect(openers.openInBrowserTab).toHaveBeenCalledWith("https://api.example.test/files/1");
  });
});
