// A row of tabs that switch with a click or with the left and right arrow keys (wrapping).
export interface TabOption<T extends string> {
  value: T;
  label: string;
}

export function TimerTabs<T extends string>(props: { aria: string; options: TabOption<T>[]; value: T; onChange: (value: T) => void; class?: string }) {
  const { options, value, onChange } = props;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    const index = options.findIndex((option) => option.value === value);
    const next = options[(index + (event.key === "ArrowRight" ? 1 : options.length - 1)) % options.length];
    onChange(next.value);
    const list = event.currentTarget as HTMLElement;
    list.querySelector<HTMLElement>(`[data-tab="${next.value}"]`)?.focus();
  };
  return (
    <div role="tablist" aria-label={props.aria} class={`teroa-timer-tabs ${props.class ?? ""}`} onKeyDown={onKeyDown}>
      {options.map((option) => (
        <button
          type="button"
          role="tab"
          key={option.value}
          data-tab={option.value}
          aria-selected={option.value === value}
          tabIndex={option.value === value ? 0 : -1}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export const PlayIcon = () => (
  <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
    <path d="M4 2.5v11l9-5.5z" fill="currentColor" />
  </svg>
);

export const PauseIcon = () => (
  <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
    <path d="M4 2.5h3v11H4zM9 2.5h3v11H9z" fill="currentColor" />
  </svg>
);
