import { mountPage } from "@/app-layout/mount-page";
import { RoomWorkPage } from "@/app-pages/rooms/RoomWorkPage";

mountPage(<RoomWorkPage />);
