// One text of the pages in Korean, English and Japanese, in that order.
export type CatalogueRow = readonly [ko: string, en: string, ja: string];
