export const PRODUCT_NAME = "Teroa";
