import { mountRoutedApp } from "@/app-routes/routed-app";

mountRoutedApp();
