import { mountPage } from "@/app-layout/mount-page";
import { LandingPage } from "@/app-pages/LandingPage";

mountPage(<LandingPage />);
