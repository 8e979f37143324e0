/* The floor of an empty window-less run: a console program that does nothing at all, of the executable's width. */
int main(void)
{
    return 0;
}
