// A project room's work page. Without a room in the address there is nothing to show but the way
// back to the list.
import { useI18n } from "@/i18n/i18n-provider";

export function roomIdOfWorkAddress(search: string): string | null {
  return new URLSearchParams(search).get("roomId")?.trim() || null;
}

export function RoomWorkPage({ search = window.location.search }: { search?: string }) {
  const { t } = useI18n();
  const roomId = roomIdOfWorkAddress(search);
  if (!roomId) {
    return (
      <section class="page-status" role="alert">
        <span>{t("room.work.loadFailed")}</span>
        <a class="button" href="/app/project-rooms">
          {t("room.work.backToList")}
        </a>
      </section>
    );
  }
  return <h1 class="page-title">{t("nav.projectRooms")}</h1>;
}
