import { mountPage } from "@/app-layout/mount-page";
import { ChatPage } from "@/app-pages/chat/ChatPage";

mountPage(<ChatPage />);
