import { mountPage } from "@/app-layout/mount-page";
import { CalendarPage } from "@/app-pages/calendar/CalendarPage";

mountPage(<CalendarPage />);
