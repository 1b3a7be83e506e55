import { mountPage } from "@/app-layout/mount-page";
import { WorkspaceDashboard } from "@/app-pages/dashboard/WorkspaceDashboard";

mountPage(<WorkspaceDashboard />);
