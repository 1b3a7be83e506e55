import { mountPage } from "@/app-layout/mount-page";
import { SettingsPage } from "@/app-pages/settings/SettingsPage";

mountPage(<SettingsPage />);
