// The screen's information message, shown over any view until closed or replaced.

export function MessageInfo({ message, onFermer }: { message: string; onFermer: () => void }) {
  return (
    <div className="zorvel-card zorvel-alert-info" role="status" data-testid="message-info-module">
      <span>{message}</span>
      <button type="button" className="zorvel-btn zorvel-btn-compact" aria-label="Fermer le message" onClick={onFermer}>
        Fermer
      </button>
    </div>
  );
}
