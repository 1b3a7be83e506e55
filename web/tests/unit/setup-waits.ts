import { configure } from "@testing-library/preact";

// A condition waited for may take a while on a fully loaded machine: wait for it, not for a second.
configure({ asyncUtilTimeout: 30_000 });
