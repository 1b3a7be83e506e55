/*
 * Decides how windows come back after the web process behind them ends, and builds the log line
 * and the notice page for it. Each end is recorded first; that answer and the list of affected
 * windows give a plan with one entry a window, and the log line is counted from the plan. The only
 * state carried from one end to the next is the caller's list of recent times.
 */
#include "platform/gtk/web_process_ends.h"

#include "core/json.h"

namespace teroa::platform::gtk {

WebProcessAnswer record_web_process_end(WebProcessEnds& ends, std::chrono::steady_clock::time_point now) {
    // Times are added in order, so the oldest is in front and the loop can stop at the first one
    // still inside the window. An end exactly 60 s old is dropped: ends at 0, 30 and 60 s leave
    // two and reload, while 0, 30 and 59 s leave three and show the notice.
    while (!ends.recent.empty() && now - ends.recent.front() >= web_process_end_window)
        ends.recent.pop_front();
    ends.recent.push_back(now);
    return ends.recent.size() >= web_process_ends_before_notice ? WebProcessAnswer::show_notice
                                                                : WebProcessAnswer::reload;
}

std::vector<PageRecovery> plan_page_recovery(WebProcessAnswer answer, const std::vector<EndedWindow>& windows) {
    std::vector<PageRecovery> plan(windows.size(), PageRecovery::reload);
    if (answer == WebProcessAnswer::reload) return plan;
    bool noticed = false;
    // Stays false when the list is empty or every window is see-through. The reloads then stand,
    // since a hidden window would have no notice to bring it back.
    for (const EndedWindow& window : windows) noticed = noticed || !window.see_through;
    if (!noticed) return plan;
    for (std::size_t i = 0; i < windows.size(); ++i)
        plan[i] = windows[i].see_through ? PageRecovery::hidden_until_retry : PageRecovery::notice;
    return plan;
}

namespace {

std::string windows_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " window" : " windows");
}

}  // namespace

std::string web_process_ended_line(std::string_view reason, const std::vector<PageRecovery>& plan) {
    std::size_t reloaded = 0, noticed = 0, hidden = 0;
    for (PageRecovery how : plan) {
        if (how == PageRecovery::reload) ++reloaded;
        if (how == PageRecovery::notice) ++noticed;
        if (how == PageRecovery::hidden_until_retry) ++hidden;
    }
    std::string line = "web process ended (" + std::string(reason) + "); ";
    // plan_page_recovery hides a window only beside a notice, so without a notice its plan holds
    // nothing but reloads. An empty plan reads "reloading 0 windows".
    if (noticed == 0) return line + "reloading " + windows_text(reloaded);
    line += "showing the retry notice in " + windows_text(noticed);
    if (hidden > 0) line += ", hiding " + windows_text(hidden) + " until it is pressed";
    return line;
}

std::string web_process_notice_html(std::string_view retry_url) {
    // The address goes in as a JSON string, never as script text of its own.
    std::string retry = json::write(json::Value(std::string(retry_url)));
    // Nor can it end the script element early.
    for (std::size_t at = retry.find('<'); at != std::string::npos; at = retry.find('<', at))
        retry.replace(at, 1, "\\u003c");
    // The texts spell out three times and one minute in each language, so they must be edited
    // along with web_process_ends_before_notice and web_process_end_window. If reading
    // localStorage throws, the browser's languages decide.
    std::string html = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Teroa</title>
<style>
  html, body { margin: 0; height: 100%; background: transparent; }
  body { display: flex; align-items: center; justify-content: center;
         font: 13px/1.4 "Noto Sans CJK KR", "NanumGothic", sans-serif; }
  main { max-width: 420px; margin: 4px; padding: 10px 14px; border-radius: 10px;
         background: #ffffff; color: #1f2328; box-shadow: 0 1px 4px rgba(0, 0, 0, 0.25); }
  h1 { margin: 0 0 4px; font-size: 14px; }
  p { margin: 0 0 8px; }
  button { font: inherit; padding: 4px 12px; border-radius: 6px; border: 1px solid #1f6feb;
           background: #1f6feb; color: #ffffff; cursor: pointer; }
</style></head>
<body><main><h1 id="title"></h1><p id="text"></p><button id="retry" type="button"></button></main>
<script>
(() => {
  const texts = {
    ko: ["화면이 멈췄습니다", "Teroa의 화면을 그리는 프로세스가 1분 안에 세 번 끝나서 다시 불러오지 않았습니다.", "다시 시도"],
    en: ["The pages stopped", "The process that draws Teroa's pages ended three times within a minute, so they were not loaded again.", "Try again"],
    ja: ["画面が止まりました", "Teroaの画面を描くプロセスが1分間に3回終了したため、再読み込みしませんでした。", "再試行"],
  };
  const pick = () => {
    try {
      const stored = localStorage.getItem("teroa-locale");
      if (stored && texts[stored]) return stored;
    } catch (error) {}
    for (const language of navigator.languages || [navigator.language || ""]) {
      const primary = String(language).toLowerCase().split(/[-_]/)[0];
      if (primary === "ko" || primary === "ja") return primary;
    }
    return "en";
  };
  const locale = pick();
  const [title, text, button] = texts[locale];
  document.documentElement.lang = locale;
  document.getElementById("title").textContent = title;
  document.getElementById("text").textContent = text;
  const retry = document.getElementById("retry");
  retry.textContent = button;
  retry.addEventListener("click", () => location.replace(RETRY_URL));
})();
</script></body></html>
)HTML";
    const std::string marker = "RETRY_URL";
    // The JSON text brings its own quotes, so the marker stands bare in the script. The template
    // must keep exactly one marker: only the first is replaced, and with none the npos from find
    // makes replace throw.
    html.replace(html.find(marker), marker.size(), retry);
    return html;
}

}  // namespace teroa::platform::gtk
