// The background loops' routes: file events from the managed folders are accepted one by one (each
// gets a resource of its own, listed with the personal resources) and kept in an upload log.
export function loopsRoutes(data) {
  data.fileEventUploads ??= [];
  return [
    ["POST", "/api/local-file-events/sync", ({ body }) => {
      const events = Array.isArray(body?.events) ? body.events : [];
      const results = events.map((event) => {
        const resourceId = event.resourceId ?? `resource-${event.localEventId}`;
        data.fileEventUploads.push({ ...event, resourceId });
        if (event.eventType !== "DELETED" && !data.resources.some((item) => item.id === resourceId))
          data.resources.push({ id: resourceId, title: event.fileName, name: event.fileName, status: "READY", contentType: event.mimeType ?? "" });
        return { localEventId: event.localEventId, resourceId, status: "SYNCED" };
      });
      return { results };
    }],
    ["GET", "/api/local-file-events/uploads", () => data.fileEventUploads],
  ];
}
