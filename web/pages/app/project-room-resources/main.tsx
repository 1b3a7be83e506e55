import { mountPage } from "@/app-layout/mount-page";
import { ResourcesPage } from "@/app-pages/resources/ResourcesPage";

mountPage(<ResourcesPage roomScoped />);
