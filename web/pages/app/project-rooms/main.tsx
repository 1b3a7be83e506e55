import { mountPage } from "@/app-layout/mount-page";
import { ProjectRoomsPage } from "@/app-pages/rooms/ProjectRoomsPage";

mountPage(<ProjectRoomsPage />);
