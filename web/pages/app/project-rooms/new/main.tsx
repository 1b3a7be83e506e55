import { mountPage } from "@/app-layout/mount-page";
import { NewRoomPage } from "@/app-pages/rooms/NewRoomPage";

mountPage(<NewRoomPage />);
