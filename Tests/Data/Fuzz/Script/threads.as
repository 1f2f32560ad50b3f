void worker() { any@ m = Thread::Receive(10); if (m !is null) Thread::Send(m); }
void main() {
    Thread@ t = Thread::CreateThread(worker);
    t.run(); t.send(any(1)); t.receive(50); t.wait(50);
    try { Thread::Send(any(2)); } catch { print(getExceptionInfo()); }
}
