// quorvel-mcp-server: the MCP relay program. It shares no code with the app.
int main()
{
    return 0;
}
