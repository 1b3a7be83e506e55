import { mountPage } from "@/app-layout/mount-page";
import { DesktopOnboardingOverlayPage } from "@/onboarding/DesktopOnboardingOverlayPage";

mountPage(<DesktopOnboardingOverlayPage />);
