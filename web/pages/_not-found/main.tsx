import { mountPage } from "@/app-layout/mount-page";

mountPage();
