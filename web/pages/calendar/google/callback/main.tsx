import { mountPage } from "@/app-layout/mount-page";
import { CalendarReturnPanel } from "@/app-pages/calendar/CalendarReturnPanel";

mountPage(<CalendarReturnPanel />);
