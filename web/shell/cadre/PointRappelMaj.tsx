// EMPLACEMENT PROVISOIRE: the updates area's PointRappelMaj takes its place when it lands.
export function PointRappelMaj() {
  return <span className="zorvel-maj-dot" title="Pensez à vérifier les mises à jour si vous le souhaitez" aria-hidden="true" />;
}
