import { mountPage } from "@/shell/mount-page";

mountPage();
