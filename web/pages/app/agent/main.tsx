import { mountPage } from "@/app-layout/mount-page";
import { AgentInboxPage } from "@/app-pages/agent/AgentInboxPage";

mountPage(<AgentInboxPage />);
