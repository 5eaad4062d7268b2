// quorvel-mcp-server: the MCP relay program. It shares no code with the app.
// The relay is not built yet: it says so and fails, so an AI client that starts it sees an
// error instead of a server that silently ends.
#include <cstdio>
#include <sysexits.h>

int main()
{
    std::fputs("quorvel-mcp-server: not available yet\n", stderr);
    return EX_UNAVAILABLE;
}
